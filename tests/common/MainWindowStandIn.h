#pragma once
// Stands in for the main window where a test loads no frmMain: it is a plain widget, gives the
// link view the test sets, and records what the windows and runs below it ask of it.
#include "core/MainWindowInterface.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>
#include <functional>

class MainWindowStandIn : public QWidget, public IMainWindow
{
public:
    struct Report
    {
        QString site;
        bool siteIsNull;
        QString order;
    };

    QWidget* widget() override { return this; }
    std::shared_ptr<Recordset> LinkList() override { return linkList; }
    void RefreshLinkGrid() override { ++refreshes; }
    void ReBindLinkGrid() override {}
    void HighLightLink(const QString& siteKey, qint32 linkId) override
    {
        highlights.append({siteKey, linkId});
        if (onHighLight)
            onHighLight(siteKey, linkId);
    }
    void SelectSite(const QString&) override {}
    void SetShowTipsChecked(bool checked) override { tipsTick = checked; }
    void SiteReport(const QString& sSite, const QString& sLinkOrder) override
    {
        reports.append({sSite, sSite.isNull(), sLinkOrder});
    }

    std::shared_ptr<Recordset> linkList;
    int refreshes = 0;
    QList<QPair<QString, qint32>> highlights;
    std::function<void(const QString&, qint32)> onHighLight;
    int tipsTick = -1;   // -1 until the Help menu's tick is set
    QList<Report> reports;
};
