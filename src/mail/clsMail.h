#pragma once
// One mail run over the e-mail queue of every site: each queued link's template is merged with
// the site's and the link's data, then sent over SMTP or, in a preview run, shown to the user
// for an answer. The outcome goes back to the link and every step into the results log.
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class IMainWindow;
class Recordset;
class Trap;
class clsDAO;
class clsMailEngine;
class clsStatusLog;
struct ErrObject;

class clsMail
{
public:
    clsMail();
    ~clsMail();
    clsMail(const clsMail&) = delete;
    clsMail& operator=(const clsMail&) = delete;

    void setStatusLog(QPlainTextEdit* box);
    QPlainTextEdit* StatusLog() const { return mLogBox; }
    // The window that follows the run link by link.
    void setParent(IMainWindow* parent) { mParent = parent; }
    IMainWindow* Parent() const { return mParent; }

    // A whole run; a preview run shows every message instead of sending it. Its result is
    // always false. A run started while another one waits for a preview answer is refused.
    bool SendMail(bool Preview = false);

    // The texts by which every message names the program.
    static QString XMailerText();
    static QString AdFooterText();

private:
    // How the run goes on after a link: the message is ready to go out; the link is done or
    // skipped and the run moves to the next one; the run ends through its stop line; or the
    // handler said to leave and the run goes straight to its end line.
    enum class Flow { Ready, Next, EndRun, Leave };
    bool runQueue(Trap& t, bool Preview);
    bool openQueue(Trap& t, bool Preview);
    Flow prepareMessage(Trap& t, bool Preview, QString& currentSite, QString& title);
    Flow sendMessage(Trap& t);
    void reportUnrecordedMessage(const ErrObject& err);
    Flow previewMessage(Trap& t, const QString& title);
    void endSession(const Trap& t, bool Preview, bool straightToEnd);

    QString SiteID(const QString& siteName);
    qint32 GetTemplate();
    QString AddTags(QString& text);
    QVariant GetTagValue(const QString& TableMap, const QString& FieldMap);
    QString BuildPreview();
    clsMailEngine& engine();
    void log(const QString& item, int level, bool bullet = true);

    QString mDomainName;
    QString mHostName;
    QString mSender;
    QString mAdFooter;
    QString mEmailAddress;
    qint16 mMailPort = 0;
    std::shared_ptr<Recordset> mQueue;
    std::shared_ptr<Recordset> mTags;
    std::shared_ptr<Recordset> mSites;
    std::shared_ptr<Recordset> mMessages;
    std::unique_ptr<clsDAO> mDAO;
    std::unique_ptr<clsMailEngine> mMailEngine;
    std::unique_ptr<clsStatusLog> mStatusLog;
    IMainWindow* mParent = nullptr;
    QPointer<QPlainTextEdit> mLogBox;

    // The rows of mTags as the merge uses them, read on the first merge of the run.
    struct MergeTag
    {
        QString tag, tableMap, fieldMap;
    };
    std::optional<std::vector<MergeTag>> mTagRows;
};
