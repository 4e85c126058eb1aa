#pragma once
// Drives the export's and the import's windows without a user, for the benchmarks.
#include "core/globals.h"
#include "io/frmImportWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSet>
#include <QTimer>

#include <sqlite3.h>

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

// The bare counterpart of the import: reads the comma-delimited lines of file, drops the addresses
// already in seen (compared case-folded when fold) and inserts the others through insert (?1 the
// title, ?2 the address, ?3 the e-mail address). Returns how many it inserted.
inline int BareInsertLines(const QString& file, sqlite3_stmt* insert, QSet<QString>& seen, bool fold)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    int added = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const QStringList fields = line.mid(1, line.size() - 2).split(QStringLiteral("\",\""));
        if (fields.size() < 6)
            continue;
        const QString key = fold ? fields[3].toCaseFolded() : fields[3];
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QByteArray title = fields[2].left(75).toUtf8(), url = fields[3].toUtf8(), mail = fields[5].left(50).toUtf8();
        sqlite3_bind_text(insert, 1, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, url.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, mail.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        ++added;
    }
    return added;
}
