#pragma once
// A fresh, empty program folder for one test, removed afterwards. The process's current
// directory is moved into it for the test's lifetime, since the server file is looked up there.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    TempProgramDir(const TempProgramDir&) = delete;
    TempProgramDir& operator=(const TempProgramDir&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }

    // Whole-file helpers for asserting exact bytes.
    QByteArray read(const QString& relative) const;
    void write(const QString& relative, const QByteArray& bytes) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
};
