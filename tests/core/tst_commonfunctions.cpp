/*
 * Checks the program's helpers for text, numbers, dates, time zones, socket errors, disk space,
 * network state and browser starts. The tests are mostly table-driven: a _data function fills rows
 * and its namesake runs once for each. Replies to message boxes are queued with
 * MsgBoxScript::answer before the call that shows the box, and count and last then tell what
 * appeared. The locale, TZ, PATH and browser opener that single tests change go back through scope
 * objects or guards, even when a failed check returns early. initTestCase comes first, because
 * later tests rely on its US locale and application title.
 */
#include "EmptyNetwork.h"
#include "TestEnv.h"
#include "core/Conversions.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/shell/Shell.h"
#include "platform/ui/MsgBox.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include "platform/ui/Forms.h"
#include "platform/jet/JetText.h"
#include <QTest>
#include <ctime>

// The program's locale for one test, and back afterwards.
struct LocaleScope
{
    // A default-made QLocale is a copy of the current default. As a member it is initialised
    // before the constructor's body calls setDefault, so it holds the locale to return to.
    const QLocale before;
    explicit LocaleScope(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~LocaleScope() { QLocale::setDefault(before); }
};

// The time zone (TZ) for one test, and back afterwards. Loaded at once unless told not to.
struct ZoneScope
{
    const QByteArray before = qgetenv("TZ");
    // Tells a TZ that was unset from one that was set to an empty text. The destructor has to
    // remove the variable in the first case and write it back in the second.
    const bool had = qEnvironmentVariableIsSet("TZ");
    // With load false the variable changes but tzset is not called here, which leaves taking up
    // the new zone to the code under test. localNowFollowsAChangedZone depends on that.
    explicit ZoneScope(const QByteArray& zone, bool load = true)
    {
        qputenv("TZ", zone);
        if (load)
            tzset();
    }
    ~ZoneScope()
    {
        if (had)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        // Runs even when the constructor did not load the zone, because the code under test may
        // have done so meanwhile. Without it the C library could keep this test's zone for the
        // tests that follow.
        tzset();
    }
    // A copy would restore TZ a second time when it is destroyed, possibly while another scope has
    // a different zone in force.
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;
};

// What CDate reads of a text; invalid when it refuses it.
QDateTime readDate(const QString& text)
{
    try {
        return CDate(text);
    } catch (const RuntimeError&) {
        // An invalid QDateTime differs from any valid moment, so a refused text fails a comparison
        // just as a wrong date does. Exceptions of other types pass on to the caller.
        return {};
    }
}

class TestCommonFunctions : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        // Expected texts such as "1,023 bytes" and month-first dates such as 1/5/29 depend on this
        // default. Tests of other locales replace it for their own duration through LocaleScope.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetAppTitle("Harbinvale Zel");
    }
    // Qt calls init before each test function and again before each of its data rows, so the count
    // of message boxes starts afresh for every row.
    void init() { MsgBoxScript::begin(); }

    void wrapText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << 5 << "\n";
        // A word longer than the width is not split: "abcdefgh" has eight letters against a width
        // of 5 and stays whole. The space at which the line breaks remains at the line's end.
        QTest::newRow("long word") << "abcdefgh ij" << 5 << "abcdefgh \nij\n";
        // CR LF comes out as a bare LF, and "cdef gh" stays on one line although its seven
        // characters exceed the width of 5.
        QTest::newRow("LF counts on next line") << "ab\r\ncdef gh" << 5 << "ab\ncdef gh\n";
        // "the quick " is exactly ten characters with its trailing space, so the break falls after
        // it, and "brown fox" fits in the next line.
        QTest::newRow("words") << "the quick brown fox" << 10 << "the quick \nbrown fox\n";
        QTest::newRow("short") << "abc" << 10 << "abc\n";
        QTest::newRow("break after CRLF") << "one\r\ntwo three" << 20 << "one\ntwo three\n";
        // With a width of zero or below the text comes back as it was, without the final line feed
        // that the wrapped results carry.
        QTest::newRow("width zero unchanged") << "a b c" << 0 << "a b c";
        QTest::newRow("negative width unchanged") << "a b" << -4 << "a b";
    }
    void wrapText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QString var = text;
        QCOMPARE(WrapText(var, qint16(width)), expected);
        // WrapText takes its text by reference and uses it up: the caller's variable is expected
        // to be empty afterwards, also in the rows where the result is the unchanged text.
        QVERIFY(var.isEmpty());
    }

    void formatByteSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("expected");
        // Zero formats to no digits at all, so the blanks before "bytes" stand alone. Callers that
        // show the size of an empty file get this text.
        QTest::newRow("0") << 0 << " bytes ( bytes)";
        QTest::newRow("1023") << 1023 << "1,023 bytes (1,023 bytes)";
        QTest::newRow("1024") << 1024 << "1.0KB (1,024 bytes)";
        QTest::newRow("1536") << 1536 << "1.5KB (1,536 bytes)";
        // The step from KB to MB lies at 1,048,000 and not at 1,048,576. One byte below it,
        // 1,047,999 / 1,024 = 1,023.436, shown as 1,023.44KB; at the step, 1,048,000 / 1,048,576 =
        // 0.9995 rounds to 1.0MB.
        QTest::newRow("1047999") << 1047999 << "1,023.44KB (1,047,999 bytes)";
        QTest::newRow("1048000") << 1048000 << "1.0MB (1,048,000 bytes)";
        QTest::newRow("5MB") << 5242880 << "5.0MB (5,242,880 bytes)";
    }
    void formatByteSize()
    {
        QFETCH(int, size);
        QFETCH(QString, expected);
        QCOMPARE(FormatByteSize(size), expected);
    }

    // A number box's whole number: digits alone, leading zeros allowed however many, the range
    // checked on the value and not on the text's length.
    void wholeNumberIn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");   // -1: none
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "32767" << 32767;
        QTest::newRow("leading zeros") << "0000000000000025" << 25;
        QTest::newRow("zero below the range") << "000" << -1;
        QTest::newRow("above the range") << "32768" << -1;
        // Twenty digits exceed even a 64-bit integer, so a conversion that overflows has to end as
        // "none" and must not wrap round into the range.
        QTest::newRow("beyond any int") << "99999999999999999999" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("sign") << "+25" << -1;
        QTest::newRow("minus") << "-25" << -1;
        QTest::newRow("blank") << "25 " << -1;
        QTest::newRow("point") << "25.0" << -1;
        QTest::newRow("exponent") << "2e3" << -1;
        QTest::newRow("hexadecimal") << "&H19" << -1;
        // These are the Arabic-Indic digits for 25. Unicode counts them as digits, so a check by
        // QChar::isDigit would let them through, while the expected answer is none.
        QTest::newRow("other digits") << QString::fromUtf8("\u0662\u0665") << -1;
    }
    void wholeNumberIn()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // The range starts at 1, so -1 cannot be a real result and can stand for the empty
        // optional.
        QCOMPARE(WholeNumberIn(text, 1, 32767).value_or(-1), expected);
    }

    void domainFromURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::newRow("http") << "http://www.example.com/links.htm" << "www.example.com";
        // A question mark ends the host as a slash does, even where no path comes before it.
        QTest::newRow("https query") << "https://example.com?x=1" << "example.com";
        QTest::newRow("ftp") << "ftp://files.example.com/a" << "files.example.com";
        QTest::newRow("port and user stay") << "http://user@example.com:8080/x" << "user@example.com:8080";
        QTest::newRow("no scheme no slash") << "example.com" << "example.com";
        QTest::newRow("leading slash") << "/links.htm" << "";
        QTest::newRow("capital scheme") << "HTTP://example.com/" << "HTTP:";
        // A scheme further inside the text must not be taken for the start of the address; the cut
        // falls at the first slash, before "go".
        QTest::newRow("scheme inside") << "www.a.com/go?u=http://b.com" << "www.a.com";
    }
    void domainFromURL()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QCOMPARE(GetDomainFromURL(url), host);
    }

    void generalDateReadsBack_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("moment");
        // The three locales differ in field order, separators and clock: month first with AM and
        // PM, day first with slashes, day first with points. The rows named after the window lie
        // in 1930 and 2029, the outer years that a two-digit year can mean.
        for (const char* name : {"en_US", "en_GB", "de_DE"}) {
            QTest::newRow(QByteArray(name).append(" morning").constData()) << name << QDateTime(QDate(2026, 12, 17), QTime(8, 1, 27));
            QTest::newRow(QByteArray(name).append(" afternoon").constData()) << name << QDateTime(QDate(2026, 1, 2), QTime(20, 5, 0));
            QTest::newRow(QByteArray(name).append(" midnight").constData()) << name << QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0));
            QTest::newRow(QByteArray(name).append(" first of window").constData()) << name << QDateTime(QDate(1930, 3, 4), QTime(12, 0, 1));
            QTest::newRow(QByteArray(name).append(" last of window").constData()) << name << QDateTime(QDate(2029, 11, 30), QTime(23, 59, 59));
        }
    }
    void generalDateReadsBack()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, moment);
        // Both the writing and the reading below use the default locale, so the scope has to be in
        // place before GeneralDate is called and last until readDate is done.
        const LocaleScope scope(locale);
        const QString text = GeneralDate(moment);
        QVERIFY2(IsDate(text), qPrintable(text));
        QCOMPARE(readDate(text), moment);
    }

    // The stamp's local time against Qt's own local time, zone by zone (POSIX rules, so that no
    // zone database is needed), at moments across a year's clock changes and before 1970.
    void localTimeAgreesWithQt_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC0");
        // POSIX zone texts count the offset westwards: EST5 is five hours behind UTC, and CET-1 or
        // <+0545>-5:45 is ahead of it. The M parts give month, week and weekday of the two clock
        // changes, with week 5 meaning the last one.
        QTest::newRow("New York rules") << QByteArray("EST5EDT,M3.2.0,M11.1.0");
        QTest::newRow("Central Europe rules") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3");
        QTest::newRow("quarter hour, no summer time") << QByteArray("<+0545>-5:45");
        QTest::newRow("half an hour of summer time") << QByteArray("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0");
        QTest::newRow("southern summer time") << QByteArray("NZST-12NZDT,M9.5.0,M4.1.0/3");
        QTest::newRow("behind by three and a half") << QByteArray("<-0330>3:30");
    }
    void localTimeAgreesWithQt()
    {
        QFETCH(QByteArray, zone);
        const ZoneScope scope(zone);
        QStringList wrong;
        // QDateTime's equality compares the instant, and two values with different offsets can
        // name the same one. Date, time of day and offset are therefore compared one by one.
        // Differences are collected so that a failure shows several moments at once.
        const auto compare = [&](qint64 ms) {
            const QDateTime mine = LocalTimeAt(ms);
            const QDateTime qt = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
            if (mine != qt || mine.date() != qt.date() || mine.time() != qt.time() || mine.offsetFromUtc() != qt.offsetFromUtc())
                wrong << QString::number(ms) + ": " + mine.toString(Qt::ISODateWithMs) + " / " + qt.toString(Qt::ISODateWithMs);
        };
        // Every 15 minutes and 7 seconds through 2026, and a few moments far from it.
        const qint64 start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        // The step of 907,123 ms does not divide an hour, so the moments drift through all parts
        // of the hour instead of meeting the same minutes each time. It gives about 34,860 moments
        // a zone. The 366 days reach into 2027, which also takes in the end of the local year in
        // zones behind UTC.
        for (qint64 ms = start; ms < start + 366LL * 86400000; ms += 907123)
            compare(ms);
        // Negative moments need rounding downwards: -999 ms belongs to second -1 with 1 ms over,
        // that is 23:59:59.001 UTC on the last day of 1969. Rounding towards zero would put it
        // into second 0.
        for (qint64 ms : {0LL, -1LL, -999LL, -1000LL, -86400001LL, -2208988800123LL, 951782400999LL, 4102444799999LL})
            compare(ms);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join("; ")));

        // Now, between two readings of Qt's own clock, with the same offset.
        const QDateTime first = QDateTime::currentDateTime();
        const QDateTime now = LocalNow();
        const QDateTime last = QDateTime::currentDateTime();
        QVERIFY(first <= now && now <= last);
        QCOMPARE(now.offsetFromUtc(), last.offsetFromUtc());
        // Midnight may pass between the two readings of Qt's clock, so the date of either one is
        // accepted.
        QVERIFY(now.date() == first.date() || now.date() == last.date());
    }

    // A zone changed while the program runs is taken up within a second, with nothing else of the
    // program asking for the time meanwhile.
    void localNowFollowsAChangedZone()
    {
        // The zone is set without tzset, so LocalNow has to notice the changed variable itself.
        // The sleep of 1100 ms is just over the second it is allowed.
        const ZoneScope scope("<+0545>-5:45", false);
        QThread::msleep(1100);
        QCOMPARE(LocalNow().offsetFromUtc(), 5 * 3600 + 45 * 60);
        // Replaces the zone a second time, now after LocalNow has already taken one up, which
        // shows that a value it may hold is renewed. The scope still returns TZ to what it was
        // before the test.
        qputenv("TZ", "<-0330>3:30");
        QThread::msleep(1100);
        QCOMPARE(LocalNow().offsetFromUtc(), -(3 * 3600 + 30 * 60));
    }

    void generalDateRoundTripsOverTwoCenturies_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char* name : {"en_US", "en_GB", "de_DE"})
            QTest::newRow(name) << name;
    }
    void generalDateRoundTripsOverTwoCenturies()
    {
        // Every year from 1900 to 2099: its first and last moment, the end of February and the
        // leap day where there is one, and an afternoon in the middle.
        QFETCH(QString, locale);
        // A two-digit year could not pass for years outside 1930 to 2029, so these two centuries
        // show that the kept text carries the whole year. With four moments a year and 49 leap
        // days, each locale checks 849 texts.
        const LocaleScope scope(locale);
        QStringList wrong;
        for (int year = 1900; year <= 2099; ++year) {
            QVector<QDateTime> moments = {QDateTime(QDate(year, 1, 1), QTime(0, 0, 0)), QDateTime(QDate(year, 2, 28), QTime(13, 2, 3)),
                                          QDateTime(QDate(year, 7, 15), QTime(16, 45, 9)), QDateTime(QDate(year, 12, 31), QTime(23, 59, 59))};
            // 1900 has no leap day and 2000 has one, so the list cannot simply take every fourth
            // year.
            if (QDate::isLeapYear(year))
                moments << QDateTime(QDate(year, 2, 29), QTime(6, 7, 8));
            for (const QDateTime& moment : moments) {
                const QString text = GeneralDate(moment);
                if (readDate(text) != moment)
                    wrong << text + " -> " + readDate(text).toString(Qt::ISODate);
            }
        }
        // Up to ten differences are shown. A text that was refused appears with nothing after its
        // arrow, because an invalid date formats to an empty text.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join("; ")));
    }

    void generalDateTexts_data()
    {
        // What the settings keep (GeneralDate) and what the error log shows (LocaleGeneralDate).
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("shown");
        const QDateTime leap(QDate(2000, 2, 29), QTime(13, 2, 3));
        const QDateTime old(QDate(1925, 6, 7), QTime(8, 9, 10));
        QTest::newRow("en_US leap day") << "en_US" << leap << "2/29/2000 1:02:03 PM" << "2/29/00 1:02:03 PM";
        // Here the two texts part in meaning: "6/7/25" would read back as 2025, whereas the kept
        // text says 1925. This is why the shown form is unfit for storing.
        QTest::newRow("en_US 1925") << "en_US" << old << "6/7/1925 8:09:10 AM" << "6/7/25 8:09:10 AM";
        QTest::newRow("en_GB leap day") << "en_GB" << leap << "29/02/2000 13:02:03" << "29/02/2000 13:02:03";
        QTest::newRow("de_DE leap day") << "de_DE" << leap << "29.02.2000 13:02:03" << "29.02.00 13:02:03";
        QTest::newRow("de_DE 2050") << "de_DE" << QDateTime(QDate(2050, 1, 2), QTime(0, 0, 0)) << "02.01.2050 00:00:00"
                                    << "02.01.50 00:00:00";
    }
    void generalDateTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, moment);
        QFETCH(QString, kept);
        QFETCH(QString, shown);
        const LocaleScope scope(locale);
        // Qt's English locales may put a narrow no-break space before AM and PM.
        QCOMPARE(GeneralDate(moment).replace(QChar(0x202F), ' '), kept);
        QCOMPARE(LocaleGeneralDate(moment).replace(QChar(0x202F), ' '), shown);
    }

    void leapDayOfTwoDigitYearReads_data()
    {
        // Texts an earlier version kept in the settings, with the year in two digits.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("moment");
        const QDateTime leap(QDate(2000, 2, 29), QTime(0, 0, 0));
        // The century has to be settled before the day is checked. Read as 1900, which was no leap
        // year, 29 February would be refused; read as 2000 it is valid.
        QTest::newRow("en_US with time") << "en_US" << "2/29/00 12:00:00 AM" << leap;
        QTest::newRow("en_US date alone") << "en_US" << "2/29/00" << leap;
        QTest::newRow("de_DE with time") << "de_DE" << "29.02.00 00:00:00" << leap;
        // An ordinary day tells a right choice of century from a rule made for 29 February alone.
        QTest::newRow("de_DE other day") << "de_DE" << "28.02.00 00:00:00" << QDateTime(QDate(2000, 2, 28), QTime(0, 0, 0));
        QTest::newRow("en_US 1930") << "en_US" << "3/1/30 4:05:06 PM" << QDateTime(QDate(1930, 3, 1), QTime(16, 5, 6));
    }
    void leapDayOfTwoDigitYearReads()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDateTime, moment);
        const LocaleScope scope(locale);
        QVERIFY2(IsDate(text), qPrintable(text));
        QCOMPARE(readDate(text), moment);
    }

    void twoDigitYearsAgree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year");
        // Two-digit years up to 29 mean 20xx and those from 30 mean 19xx. These two rows sit on
        // either side of that border.
        QTest::newRow("29") << "1/5/29" << 2029;
        QTest::newRow("30") << "1/5/30" << 1930;
        QTest::newRow("99") << "1/5/99" << 1999;
        QTest::newRow("00") << "1/5/00" << 2000;
        QTest::newRow("leap day of 00") << "2/29/00" << 2000;
        QTest::newRow("26 with time") << "12/17/26 8:01:27 AM" << 2026;
    }
    void twoDigitYearsAgree()
    {
        // The program's conversion and the engine's read a two-digit year alike.
        QFETCH(QString, text);
        QFETCH(int, year);
        // An invalid date has the year 0, so a text that the engine's parser cannot read fails
        // here as well. The month-first texts rely on the US locale set in initTestCase.
        QCOMPARE(CDate(text).date().year(), year);
        QCOMPARE(parseJetDate(text).date().year(), year);
    }

    void smallTests()
    {
        // The check asks for an at sign and a point somewhere in the text, in either order and
        // with nothing around them. "user@host" fails for want of the point.
        QVERIFY(IsValidEmail("@."));
        QVERIFY(IsValidEmail(".x@"));
        QVERIFY(!IsValidEmail("user@host"));
        // The lower-case scheme may stand anywhere in the text, but capitals do not count.
        QVERIFY(IsValidURL("see http://x"));
        QVERIFY(!IsValidURL("HTTP://x.com"));
        QCOMPARE(RepeatString("ab", 3), QString("ababab"));
        // A negative count repeats as often as its absolute value: -2 gives two copies.
        QCOMPARE(RepeatString("ab", -2), QString("abab"));
        QCOMPARE(RepeatString(7, 2), QString("77"));
        QCOMPARE(RepeatString("ab", 0), QString());
        QCOMPARE(NullToDefault(QVariant(), "d"), QVariant("d"));
        // Being empty is not being null: an empty text and the number 0 are values and are kept,
        // and the default replaces just the null variant.
        QCOMPARE(NullToDefault(QString(""), "d"), QVariant(QString("")));
        QCOMPARE(NullToDefault(0, "d"), QVariant(0));
    }

    void socketTexts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("61") << 61 << false << "The SMTP server connection was refused" << "WSAECONNREFUSED";
        QTest::newRow("61 verbose") << 61 << true << "The SMTP server connection was refused.  Check your site properties \r\nto ensure that your email address and host is properly set." << "WSAECONNREFUSED";
        QTest::newRow("50") << 50 << false << "Your Internet connection is no longer active" << "WSAENETDOWN";
        QTest::newRow("51") << 51 << true << "Your Internet connection is no longer active.  If you are still connect, \r\nyou may try to disconnect and then reconnect to solve this problem." << "WSAENETDOWN";
        QTest::newRow("52") << 52 << false << "Your Internet connection is no longer active" << "WSAENETDOWN";
        // Zero is not the "no error" number here; that is -10000. An unknown number gives an empty
        // name with its text.
        QTest::newRow("0") << 0 << false << "Unknown Error" << "";
        QTest::newRow("-10000") << -10000 << false << "No Error" << "WSABASEERR";
        QTest::newRow("501") << 501 << false << "Operation timed out while attempting to connect to host server." << "WSAEHOSTDOWN";
        QTest::newRow("501 verbose") << 501 << true << "Operation timed out while attempting to connect to host server." << "WSAEHOSTDOWN";
        QTest::newRow("24") << 24 << false << "A file error as occurred." << "WSAEBADF";
        // Asking for the verbose text of a number that has no long form gives the short one.
        QTest::newRow("49 verbose has no long") << 49 << true << "Internet address not found" << "WSAEADDRNOTAVAIL";
        QTest::newRow("38 verbose") << 38 << true << "Could not connect to host server.  Check your E-mail Server (SMTP) setting \r\nin your site properties to ensure you are addressing a valid domain name." << "WSAENOTSOCK";
        QTest::newRow("60") << 60 << false << "The SMTP server connection timed out" << "WSAETIMEDOUT";
        QTest::newRow("72 falls through") << 72 << false << "Unknown Error" << "";
        QTest::newRow("1004") << 1004 << false << "Valid name, no data record of requested type *OR* No address, look for MX record" << "WSANO_DATA or WSANO_ADDRESS";
        QTest::newRow("404") << 404 << false << "Unknown Error" << "";
    }
    void socketTexts()
    {
        QFETCH(int, number);
        QFETCH(bool, verbose);
        QFETCH(QString, text);
        QFETCH(QString, name);
        // Starts with a value that no row expects, so a function that left the name untouched for
        // an unknown number would fail instead of passing as empty.
        QString gotName = "unset";
        QCOMPARE(GetWinsockErrorText(qint16(number), &gotName, verbose), text);
        QCOMPARE(gotName, name);
    }

    void diskFree()
    {
        const QString cwd = QDir::currentPath();
        const qint32 free = GetDiskFreeBytes(env->home());
        QVERIFY(free > 0);
        QCOMPARE(MsgBoxScript::count(), 0);
        // The answer must be queued before the failing call, which shows its message box before it
        // returns.
        MsgBoxScript::answer(vbOK);
        QCOMPARE(GetDiskFreeBytes(env->home() + "/no/such/folder"), -1);
        QCOMPARE(MsgBoxScript::count(), 1);
        const auto r = MsgBoxScript::last();
        // Just the end of the prompt is compared, because the text before it describes the
        // system's error.
        QVERIFY(r.prompt.endsWith("\n\nError determining disk space free for drive " + env->home() + "/no/such/folder"));
        QCOMPARE(r.buttons, int(vbExclamation));
        QCOMPARE(r.title, QString("Harbinvale Zel"));
        // Asking for the space of a folder must not leave the process in another current
        // directory, after success or failure.
        QCOMPARE(QDir::currentPath(), cwd);
    }

    void internetConnection_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        // Nothing can be dialled here: dialling allowed or not, offline stays offline.
        QTest::newRow("offline") << false;
    }

    void internetConnection()
    {
        QFETCH(bool, online);
        SetConnectedStateOverride(online);
        // Reset first, so that the check below shows that neither call dialled, whether dialling
        // was allowed or not.
        gAutodialUsed = false;
        QCOMPARE(IsInternetConnected(true), online);
        QCOMPARE(IsInternetConnected(false), online);
        QVERIFY(!gAutodialUsed);
        // Takes the fixed answer away again, so that it does not outlive this row.
        SetConnectedStateOverride(std::nullopt);
    }

    void noConnectionInEmptyNetworkNamespace()
    {
        // Run again inside a network namespace of its own, where only a loopback that is down exists.
        if (InEmptyNetworkNamespace()) {
            QVERIFY(!InternetGetConnectedState());
            QVERIFY(!IsInternetConnected(true));
            // The answer follows the network as it changes while the program runs: a link pair
            // with an address and a default route comes up, then the route goes.
            const auto ip = [](const QString& args) {
                // False covers a command that could not start, ran longer than ten seconds,
                // crashed or returned an error. Arguments are split at single spaces, so none of
                // them may contain one.
                QProcess p;
                p.start("ip", args.split(' '));
                return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            };
            if (!ip("link add hv0 type veth peer name hv1"))
                return;   // no virtual links here: the first answer is all that can be seen
            // The order matters: the address makes the gateway reachable, and both ends of the
            // pair must be up before the link carries anything. The kernel refuses a default route
            // whose gateway it cannot reach.
            QVERIFY(ip("addr add 10.98.0.2/24 dev hv0") && ip("link set hv1 up") && ip("link set hv0 up"));
            QVERIFY(ip("route add default via 10.98.0.1 dev hv0"));
            // The link may need a moment to come up, so this check is repeated for a while. Once
            // it is up, adding or removing the route shows at once.
            QTRY_VERIFY(InternetGetConnectedState());
            QVERIFY(ip("route del default"));
            QVERIFY(!InternetGetConnectedState());
            QVERIFY(ip("route add default via 10.98.0.1 dev hv0"));
            QVERIFY(InternetGetConnectedState());
            // Taking the link down also removes the routes that lead through it, so an answer is
            // expected here without a route being deleted by hand.
            QVERIFY(ip("link set hv0 down"));
            QVERIFY(!InternetGetConnectedState());
            return;
        }
        if (!EmptyNetworkNamespacesAvailable()) QSKIP("no network namespaces here (unshare -n)");
        QByteArray output;
        // The name given must stay equal to this function's name, since it selects what the second
        // process runs. That process's output becomes the failure message.
        QVERIFY2(RerunInEmptyNetworkNamespace("noConnectionInEmptyNetworkNamespace", output),
                 output.constData());
    }

    void unloadingLeavesOwnedDialogsToTheirOwner()
    {
        // A window that still needs its dialog while it closes (a save question) gets its turn first.
        struct Owner : QWidget
        {
            QWidget* dialog = nullptr;
            // Points to a variable of the test and not to a member, because the window itself may
            // be gone by the time the result is read.
            bool* dialogLoadedAtClose = nullptr;
            void closeEvent(QCloseEvent* e) override
            {
                *dialogLoadedAtClose = Forms::isLoaded(dialog);
                QWidget::closeEvent(e);
            }
        };
        bool dialogLoadedAtClose = false;
        auto* main = new QWidget;
        main->setObjectName("frmMain");
        Forms::add(main);
        auto* owner = new Owner;
        owner->setObjectName("frmMailEditor");
        owner->dialogLoadedAtClose = &dialogLoadedAtClose;
        Forms::add(owner);
        // The dialog is a Qt child of its owner and is registered after it. Unloading from the
        // newest to the oldest would close it first, and the owner's closeEvent would then find it
        // no longer loaded.
        auto* dialog = new QDialog(owner);
        dialog->setObjectName("frmTemplate");
        owner->dialog = dialog;
        Forms::add(dialog);   // loaded after its owner
        auto* later = new QWidget;
        later->setObjectName("frmOther");
        Forms::add(later);

        UnloadOtherForms();
        QVERIFY(dialogLoadedAtClose);
        QCOMPARE(Forms::loaded(), QList<QWidget*>{main});
        Forms::unload(main);
        // No event loop runs in this test, so deletions put off with deleteLater would stay
        // pending. This carries them out before the test ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void browserRefusals_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("title");
        QTest::newRow("other scheme") << "javascript:alert(1)" << "Could not find associated Browser" << "Browser Not Found";
        // A null title means that the row does not compare it; the check below skips it by isNull.
        QTest::newRow("empty") << "" << "There is no address to open." << QString();
        QTest::newRow("blanks only") << "   " << "There is no address to open." << QString();
    }
    void browserRefusals()
    {
        QFETCH(QString, url);
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        MsgBoxScript::answer(vbOK);
        OpenWebBrowser(nullptr, url);
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, prompt);
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
        if (!title.isNull())
            QCOMPARE(MsgBoxScript::last().title, title);
    }

    // A missing browser and a browser that would not start are two different messages.
    void browserOutcomes_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("title");
        QTest::newRow("opened") << int(BrowserStart::Opened) << QString() << QString();
        QTest::newRow("no browser") << int(BrowserStart::NoBrowser) << "Could not find associated Browser" << "Browser Not Found";
        QTest::newRow("start failed") << int(BrowserStart::StartFailed) << "Web Page not Opened" << "URL Failed";
    }
    void browserOutcomes()
    {
        QFETCH(int, outcome);
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        QList<QUrl> asked;
        SetBrowserOpener([&](const QUrl& url) {
            asked << url;
            return BrowserStart(outcome);
        });
        // The opener refers to local variables, so it must be removed before they go. The guard is
        // declared after them and therefore runs first, also when a check fails.
        const auto restore = qScopeGuard([] { SetBrowserOpener(nullptr); });
        if (!prompt.isEmpty())
            MsgBoxScript::answer(vbOK);
        OpenWebBrowser(nullptr, "www.partner.example/links.htm");
        QCOMPARE(asked, QList<QUrl>{QUrl("http://www.partner.example/links.htm")});
        QCOMPARE(MsgBoxScript::count(), prompt.isEmpty() ? 0 : 1);
        if (!prompt.isEmpty()) {
            QCOMPARE(MsgBoxScript::last().prompt, prompt);
            QCOMPARE(MsgBoxScript::last().title, title);
            QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
        }
    }

    // The desktop's own lookup: with no handler, no $BROWSER and no default browser on the
    // path there is no browser; a $BROWSER that exists is started with the address.
    void browserFromTheEnvironment()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QByteArray path = qgetenv("PATH");
        const QByteArray browser = qgetenv("BROWSER");
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            // A null value means the variable was not set, which is different from set but empty,
            // so it is removed again and not written back as an empty text.
            if (browser.isNull())
                qunsetenv("BROWSER");
            else
                qputenv("BROWSER", browser);
        });
        // The new folder is still empty, so no browser or desktop opener can be found by name.
        qputenv("PATH", QFile::encodeName(bin.path()));
        qunsetenv("BROWSER");
        QCOMPARE(OpenInBrowser(QUrl("http://127.0.0.1/")), BrowserStart::NoBrowser);
        MsgBoxScript::answer(vbOK);
        OpenWebBrowser(nullptr, "http://127.0.0.1/");
        QCOMPARE(MsgBoxScript::last().title, QString("Browser Not Found"));

        const QString script = bin.path() + "/fakebrowser";
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script writes its first argument to a file beside itself, with no line feed added,
        // so the content can be compared exactly. It is started through the shell's full path,
        // which does not depend on the changed PATH.
        f.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$0.seen\"\n");
        // Closed before it is started, because Linux refuses to execute a file that is still open
        // for writing.
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("BROWSER", "fakebrowser");
        QCOMPARE(OpenInBrowser(QUrl("http://127.0.0.1/a b")), BrowserStart::Opened);
        // The browser is a process of its own and may finish later than the call. The shell
        // creates the file empty before printf fills it, so the wait is for content and not for
        // existence.
        QTRY_VERIFY(QFileInfo(script + ".seen").size() > 0);
        QFile seen(script + ".seen");
        QVERIFY(seen.open(QIODevice::ReadOnly));
        QCOMPARE(seen.readAll(), QByteArray("http://127.0.0.1/a%20b"));
    }
};

// The Q_OBJECT class is defined in a source file, so its moc output has to be included after the
// class.
QTEST_MAIN(TestCommonFunctions)
#include "tst_commonfunctions.moc"
