#pragma once
// Drives the export's and the import's windows without a user, for the benchmarks.
#include "core/globals.h"
#include "io/frmImportWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

// Answers the export's options dialog (all links, every status) and its save dialog (the page's
// path) when they show.
inline void AnswerExportDialogs(const QString& page)
{
    auto* timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, page] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (w->objectName() == QLatin1String("frmExportOption")) {
            w->findChild<QAbstractButton*>(QStringLiteral("optExport_1"))->setChecked(true);
            for (int k = 0; k < 6; ++k)
                w->findChild<QAbstractButton*>(QStringLiteral("chkboxStatus_%1").arg(k))->setChecked(true);
            w->findChild<QAbstractButton*>(QStringLiteral("Command1_1"))->click();
        } else if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            dlg->selectFile(page);
            static_cast<QDialog*>(dlg)->accept();
            timer->deleteLater();
        }
    });
    timer->start();
}

// The harvest wizard set to import a comma-delimited file into the site "Big", duplicates
// filtered.
inline frmImportWizard* ImportWizardFor(const QString& file)
{
    gImportMode = 2;
    auto* w = new frmImportWizard;
    auto* sites = w->findChild<QComboBox*>(QStringLiteral("comboSiteList"));
    sites->setCurrentIndex(sites->findText(QStringLiteral("Big")));
    w->findChild<QLineEdit*>(QStringLiteral("txtURL"))->setText(file);
    w->findChild<QCheckBox*>(QStringLiteral("FilterDuplicates"))->setChecked(true);
    return w;
}
