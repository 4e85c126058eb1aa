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

// The file under srcRoot that an include names, as a path under srcRoot ("" when it lies
// outside): a quoted include is looked for beside the including file first, as the compiler
// does, and one written with "./" or "../" is always taken from there; any other from srcRoot.
QString includedFile(const QString& srcRoot, const QString& includer, bool quoted, const QString& written)
{
    if (quoted) {
        const QString beside = QDir::cleanPath(QFileInfo(includer).path() + '/' + written);
        if (written.startsWith("./") || written.startsWith("../") || QFileInfo::exists(srcRoot + '/' + beside))
            return beside.startsWith("../") || beside == ".." ? QString() : beside;
    }
    const QString fromRoot = QDir::cleanPath(written);
    return fromRoot.startsWith("../") || fromRoot == ".." ? QString() : fromRoot;
}

// Every include of one of our folders that the rule forbids, as "file: header" under srcRoot.
QStringList violations(const QString& srcRoot)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^\">]+)[\">]"));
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
            if (!m.hasMatch())
                continue;
            const QString header = includedFile(srcRoot, rel, m.captured(1) == "\"", m.captured(2));
            const QString to = header.section('/', 0, 0);
            if (!header.contains('/') || !layers().contains(to))
                continue;
            if (!allowed(from, to, header))
                out << rel + ": " + (header == m.captured(2) ? header : m.captured(2) + " (" + header + ")");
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
        // Relative includes count by the file they reach.
        QTest::newRow("core climbs to the main window") << "core/M.cpp" << QByteArray("#include \"../mainwindow/frmMain.h\"\n") << true;
        QTest::newRow("two levels up to records") << "platform/ui/N.h" << QByteArray("#include \"../../records/frmLinks.h\"\n") << true;
        QTest::newRow("through a folder and back") << "io/O.cpp" << QByteArray("#include \"io/../mainwindow/frmMain.h\"\n") << true;
        QTest::newRow("dot then up") << "linktest/P.cpp" << QByteArray("#include \"./../mail/clsMail.h\"\n") << true;
        QTest::newRow("up to a lower layer") << "records/Q.cpp" << QByteArray("#include \"../core/globals.h\"\n") << false;
        QTest::newRow("up within platform") << "platform/ui/R.cpp" << QByteArray("#include \"../jet/Database.h\"\n") << false;
        QTest::newRow("up to the template store") << "records/S.cpp" << QByteArray("#include \"../mail/clsMailTemplate.h\"\n") << false;
        QTest::newRow("beside the file") << "core/T.cpp" << QByteArray("#include \"Fine.h\"\n") << false;
        QTest::newRow("out of the source tree") << "core/U.cpp" << QByteArray("#include \"../../build/version.h\"\n") << false;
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
