// The field-tag merge of the mail run: every tag of tblTagList in a template text is replaced by
// the field it names of the sending site or of the partner link being worked on.
#include "mail/clsMail.h"

#include "mail/MailCommon.h"
#include "core/Conversions.h"
#include "core/modErrorHandler.h"
#include "platform/jet/Jet.h"

#include <QDateTime>

namespace {
// The text form a merged value takes in a message.
QString TagText(const QVariant& v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return GeneralDate(v.toDateTime());
    case QMetaType::QDate:
        return GeneralDate(QDateTime(v.toDate(), QTime(0, 0)));
    default:
        return v.toString();
    }
}
}

QVariant clsMail::GetTagValue(const QString& TableMap, const QString& FieldMap)
{
    QVariant value;
    ignoreErrors([&] {
        if (TableMap == QLatin1String("tblSites") && mSites)
            value = mSites->Value(FieldMap);
        else if (TableMap == QLatin1String("tblLinkList") && mQueue)
            value = mQueue->Value(FieldMap);
    });
    return value;
}

QString clsMail::AddTags(QString& text)
{
    Trap t(QStringLiteral("clsMail"), QStringLiteral("AddTags"));
    bool any = false;
    t.step(1, [&] {
        if (!mTags)
            MailCommon::ObjectNotSet();
        any = mTags->RecordCount() > 0;
        if (any)
            mTags->MoveFirst();
    });
    if (t.left()) return text = QString();
    if (!any) return text;
    t.step(2, [&] {
        while (!mTags->Eof()) {
            const QVariant tagValue = mTags->Value(QStringLiteral("FieldTag"));
            const QString tag = tagValue.isNull() ? QString() : tagValue.toString();
            // A row without a tag text would match everywhere and never end.
            if (!tag.isEmpty()) {
                const QString tableMap = mTags->Value(QStringLiteral("TableMap")).toString();
                const QString fieldMap = mTags->Value(QStringLiteral("FieldMap")).toString();
                const bool webmaster = tag == QLatin1String("<<RecipWebmaster>>") || tag == QLatin1String("<<MyWebmaster>>");
                qsizetype at = text.indexOf(tag, 0, Qt::CaseInsensitive);
                while (at >= 0) {
                    QString value = TagText(GetTagValue(tableMap, fieldMap));
                    if (webmaster && value.isEmpty())
                        value = QStringLiteral("Webmaster");
                    text.replace(at, tag.size(), value);
                    at = text.indexOf(tag, at + value.size(), Qt::CaseInsensitive);
                }
            }
            mTags->MoveNext();
        }
    });
    if (t.left()) return text = QString();
    return text;
}
