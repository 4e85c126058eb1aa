/*
 * Takes the folder from the environment, the application or the current directory, then normalises
 * its slashes.
 */
#include "platform/shell/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

QString AppPath()
{
    const QString env = qEnvironmentVariable("HARBINVALE_HOME");
    QString p = !env.isEmpty() ? env
              : QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                             : QDir::currentPath();
    p = QDir::fromNativeSeparators(p);
    // The length check keeps a bare "/" whole.
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p;
}
