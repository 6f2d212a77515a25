#pragma once
// The calls the windows make into the mail component. Production passes them straight to the
// component; tests can record them.
class MailService {
public:
    virtual ~MailService() = default;
    virtual int initialize() = 0;                    // MailInitializeWinSock
    virtual int setOption(int option, int value) = 0; // MailSetOption
    virtual int end() = 0;                           // MailEndWinSock
};

class ComponentMailService : public MailService {
public:
    int initialize() override;
    int setOption(int option, int value) override;
    int end() override;
};
