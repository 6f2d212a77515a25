// The mail component's tests start and stop the component as the program does.
#include "MailComponent.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    MailInitializeWinSock();
    MailSetOption(1, 8192);
    int r = RUN_ALL_TESTS();
    MailEndWinSock();
    return r;
}
