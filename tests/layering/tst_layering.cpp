// The source folders depend on each other one way only: a file includes from its own folder or
// from a lower layer, never from a higher one nor from another folder of its own layer.
//   platform <- core <- mail, linktest <- records, io <- mainwindow <- app
// and of mail, records uses the template store alone.
#include "TestEnv.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QHash<QString, int>& layers()
{
    static const QHash<QString, int> l = {
        {"platform", 0}, {"core", 1}, {"mail", 2}, {"linktest", 2},
        {"records", 3}, {"io", 3}, {"mainwindow", 4}, {"app", 5},
    };
    return l;
}

bool allowed(const QString& from, const QString& to, const QString& header)
{
    if (from == to)
        return true;
    if (from == "records" && to == "mail")
        return header == "mail/clsMailTemplate.h";
    return layers().value(to) < layers().value(from);
}

// Every include of one of our folders that the rule forbids, as "file: header" under srcRoot.
QStringList violations(const QString& srcRoot)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([A-Za-z_]+)/([^\">]+)[\">]"));
    QStringList out;
    QDirIterator it(srcRoot, {"*.h", "*.cpp", "*.hpp", "*.inc"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(srcRoot.size() + 1);
        const QString from = rel.section('/', 0, 0);
        if (!layers().contains(from))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            out << rel + ": unreadable";
            continue;
        }
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine());
            const QRegularExpressionMatch m = include.match(line);
            if (!m.hasMatch() || !layers().contains(m.captured(1)))
                continue;
            const QString header = m.captured(1) + '/' + m.captured(2);
            if (!allowed(from, m.captured(1), header))
                out << rel + ": " + header;
        }
    }
    out.sort();
    return out;
}

void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}
}

class TestLayering : public QObject
{
    Q_OBJECT
private slots:
    void sourcesIncludeOnlyDownward()
    {
        const QString src = TestEnv::fixture("../src");
        QVERIFY(QFileInfo::exists(src + "/platform"));
        const QStringList found = violations(QDir::cleanPath(src));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    // The check itself finds each kind of wrong include, and passes the right ones.
    void wrongIncludesAreFound_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("wrong");
        QTest::newRow("platform uses core") << "platform/ui/A.cpp" << QByteArray("#include \"core/globals.h\"\n") << true;
        QTest::newRow("core uses records") << "core/B.h" << QByteArray("  #  include \"records/frmLinks.h\"\n") << true;
        QTest::newRow("mail uses linktest") << "mail/C.cpp" << QByteArray("#include \"linktest/clsHTTP.h\"\n") << true;
        QTest::newRow("io uses records") << "io/D.cpp" << QByteArray("#include \"records/frmSites.h\"\n") << true;
        QTest::newRow("records uses the mail editor") << "records/E.cpp" << QByteArray("#include \"mail/frmMailEditor.h\"\n") << true;
        QTest::newRow("records uses the main window") << "records/F.cpp" << QByteArray("#include <mainwindow/frmMain.h>\n") << true;
        QTest::newRow("mainwindow uses app") << "mainwindow/G.cpp" << QByteArray("#include \"app/main.h\"\n") << true;
        QTest::newRow("records uses the template store") << "records/H.cpp" << QByteArray("#include \"mail/clsMailTemplate.h\"\n") << false;
        QTest::newRow("io uses linktest") << "io/I.cpp" << QByteArray("#include \"linktest/LinkMatching.h\"\n") << false;
        QTest::newRow("mainwindow uses records") << "mainwindow/J.cpp" << QByteArray("#include \"records/frmLinks.h\"\n") << false;
        QTest::newRow("app uses mainwindow") << "app/main.cpp" << QByteArray("#include \"mainwindow/frmMain.h\"\n") << false;
        QTest::newRow("Qt and generated headers") << "platform/K.cpp" << QByteArray("#include <QtCore/QString>\n#include \"version.h\"\n") << false;
        QTest::newRow("commented out") << "core/L.cpp" << QByteArray("// #include \"mainwindow/frmMain.h\"\n") << false;
    }

    void wrongIncludesAreFound()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(bool, wrong);
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        write(tree.path() + "/" + file, "#include <QString>\n" + text);
        write(tree.path() + "/core/Fine.h", "#include \"platform/ui/MsgBox.h\"\n");
        const QStringList found = violations(tree.path());
        QCOMPARE(found.size(), wrong ? 1 : 0);
        if (wrong)
            QVERIFY2(found.first().startsWith(file + ": "), qPrintable(found.first()));
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
