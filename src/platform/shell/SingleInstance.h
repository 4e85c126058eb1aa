#pragma once
// One running copy per user: the first copy listens on a local socket; a later copy asks it
// to bring its main window forward and ends.
#include <QObject>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static SingleInstance& instance();
    // True when this process runs the program's copy (it listens from now on, for its whole
    // life); false when another copy already runs.
    bool claim();
    bool owned() const { return m_server != nullptr; }
    // Asks the running copy to restore and raise its main window. Waits briefly for the answer;
    // returns whether it answered.
    bool requestRaise();
    QString serverName() const;

signals:
    void raiseRequested();

private:
    QLocalServer* m_server = nullptr;
};
