/*
 * Runs the release callback, then spawns the stored program detached. This process keeps running
 * afterwards; ending it is left to the caller.
 */
#include "UI/Platform/TqProcessRelauncher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include "TqProtocol/Util/QrLog.h"

TqProcessRelauncher::TqProcessRelauncher(std::function<void()> letGo, QString program,
                                         QStringList arguments)
    : letGo_(std::move(letGo)), program_(std::move(program)), arguments_(std::move(arguments)) {}

QString TqProcessRelauncher::currentProgram() { return QCoreApplication::applicationFilePath(); }

void TqProcessRelauncher::relaunch() {
    if (letGo_) {
        letGo_();
    }
    qint64 pid = 0;
    // The empty working directory makes the child inherit this one's. A failed start is only
    // logged, with letGo_ already run.
    if (!QProcess::startDetached(program_, arguments_, QString(), &pid)) {
        TQLOG_ERROR("relaunch: the program could not be started");
        return;
    }
    TQLOG_INFO("relaunch: started process %lld", static_cast<long long>(pid));
}
