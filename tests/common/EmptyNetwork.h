#pragma once
// Network namespaces in tests: a test function runs itself again, by name, in a namespace of its
// own (unshare -n: no network, not even loopback up), where InEmptyNetworkNamespace() is true.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>

inline bool InEmptyNetworkNamespace()
{
    return qEnvironmentVariableIsSet("HV_EMPTY_NETNS");
}

inline bool EmptyNetworkNamespacesAvailable()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// True when the function passed there; output gets what the run printed.
inline bool RerunInEmptyNetworkNamespace(const QString& function, QByteArray& output)
{
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HV_EMPTY_NETNS"), QStringLiteral("1"));
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QCoreApplication::applicationFilePath(), function});
    const bool ended = child.waitForFinished(60000);
    output = child.readAll();
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}
