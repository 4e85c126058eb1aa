#pragma once
// The e-mail templates (tblMailMessages): one updatable set of template rows, filtered by
// message type, and the fields of the current template.
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QComboBox;
class QListWidget;
class QueryDef;
class Recordset;
class clsDAO;

class clsMailTemplate
{
public:
    clsMailTemplate();
    ~clsMailTemplate();
    clsMailTemplate(const clsMailTemplate&) = delete;
    clsMailTemplate& operator=(const clsMailTemplate&) = delete;

    qint32 MessageID = 0;
    qint16 TemplateType = 0;
    QString Template;
    QString Subject;
    QString Body;
    QString AttachedFile;
    QVariant LastModified;   // date and time; "" when the row holds none; Null after ClearFields
    // "New" or "Copy": Update adds a row; anything else rewrites the current row.
    QString EditMode;
    bool Dirty = false;
    std::shared_ptr<Recordset> rsData;

    bool Delete();
    void NewRecord();
    bool FindMessage(const QString& sName, bool KeepRecordPos = false);
    bool GetMessage(const QVariant& vData);
    bool BuildNewQuery(qint16 iID);
    // Append the names of one type (all types for 0 or less); each entry's item data
    // (Qt::UserRole) is its MessageID.
    bool LoadMessageNamesCB(QComboBox* vData, qint16 iID);
    bool LoadMessageNamesLB(QListWidget* vData, qint16 iID);
    bool Update();

private:
    void ClearFields();
    void Reopen(qint16 iID);
    bool LoadMessageNames(const QString& procName, qint16 iID, const std::function<void(const QString&, qint32)>& add);
    clsDAO& dao();

    std::shared_ptr<QueryDef> mMailMessagesQuery;
    std::unique_ptr<clsDAO> mDAO;
};
