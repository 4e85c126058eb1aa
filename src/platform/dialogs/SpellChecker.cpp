/*
 * Walks through the text of an edit box word by word, asks the user about each word that Hunspell
 * does not know, and edits the box in place. Check() drives it: nextWord() finds a candidate,
 * isKnown() tests it, and the dialog's answer decides what is replaced and where the scan goes on.
 * A small set of functions hides the differences between the kinds of box. The dictionary is
 * loaded on first need, and load() must have run before words are encoded, suggested or added, as
 * it also settles the encoding.
 */
#include "platform/dialogs/SpellChecker.h"

#include "platform/ErrObject.h"
#include "platform/dialogs/SpellingDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>

#include <hunspell.hxx>

namespace {

QStringList pathList(const QString& joined)
{
    // Commas separate the paths, so a path cannot contain one. "a.txt, ,b.txt" gives "a.txt" and
    // "b.txt".
    QStringList out;
    for (const QString& p : joined.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}

bool isApostrophe(QChar c)
{
    // U+2019 is the typographic apostrophe, accepted so that a word typed with it stays in one
    // piece.
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

bool isWordChar(QChar c)
{
    // Digits and underscores count here so that "file_2" is collected as one token and then
    // rejected whole. Otherwise its "file" would be checked as a word.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || isApostrophe(c);
}

// The next word to check at or after `from`: letters with inner apostrophes. Tokens with
// digits or underscores, web or mail addresses and field tags (<<RecipWebmaster>>, which
// the mail merge replaces) are not words to check.
bool nextWord(const QString& text, int from, int& start, int& length)
{
    int i = from;
    const int n = int(text.size());
    while (i < n) {
        while (i < n && !isWordChar(text[i]))
            ++i;
        int s = i;
        while (i < n && isWordChar(text[i]))
            ++i;
        int e = i;
        // Apostrophes at the ends are taken as quotation marks. For 'don't' in single quotes, s
        // goes from 0 to 1 and e from 7 to 6, leaving don't with its inner apostrophe. A token
        // made only of apostrophes becomes empty and is skipped.
        while (s < e && isApostrophe(text[s]))
            ++s;
        while (e > s && isApostrophe(text[e - 1]))
            --e;
        if (s >= e)
            continue;
        bool plain = true;
        for (int k = s; k < e && plain; ++k)
            plain = text[k].isLetter() || isApostrophe(text[k]);
        if (!plain)
            continue;
        // Near the start of the text mid() returns fewer than two characters, which cannot equal
        // "<<". In "<<Name>>" s is 2 and e is 6, so both comparisons match and the tag is skipped.
        if (text.mid(s - 2, 2) == QLatin1String("<<") && text.mid(e, 2) == QLatin1String(">>"))
            continue;
        // An address is recognised by the whole run of non-space characters around the word, since
        // the word alone may be just one part of it. The scan then resumes behind the entire run.
        int cs = s, ce = e;
        while (cs > 0 && !text[cs - 1].isSpace())
            --cs;
        while (ce < n && !text[ce].isSpace())
            ++ce;
        const QString chunk = text.mid(cs, ce - cs);
        if (chunk.contains(QLatin1String("://")) || chunk.contains(QLatin1Char('@'))
            || chunk.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
            i = ce;
            continue;
        }
        start = s;
        length = e - s;
        return true;
    }
    return false;
}

// The text of a box and how to edit it, whatever kind of box it is.
struct TextBox
{
    // Positions are character offsets into what text() returns, given as start and length. The
    // functions hold plain pointers to the box or its document, so they must not be used after it
    // is gone.
    std::function<QString()> text;
    std::function<void(int, int)> select;
    std::function<void(int, int, const QString&)> replace;
};

TextBox textBox(QWidget* ctl)
{
    if (auto* e = qobject_cast<QLineEdit*>(ctl)) {
        return {[e] { return e->text(); },
                [e](int s, int l) { e->setSelection(s, l); },
                [e](int s, int l, const QString& t) { e->setSelection(s, l); e->insert(t); }};
    }
    QTextDocument* doc = nullptr;
    std::function<void(const QTextCursor&)> setCursor;
    if (auto* e = qobject_cast<QTextEdit*>(ctl)) {
        doc = e->document();
        setCursor = [e](const QTextCursor& c) { e->setTextCursor(c); };
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(ctl)) {
        doc = plain->document();
        setCursor = [plain](const QTextCursor& c) { plain->setTextCursor(c); };
    } else {
        // A null pointer ends here too, because the casts above all yield null for it.
        throw RuntimeError(ErrNo::TypeMismatch, QStringLiteral("Type mismatch"), QStringLiteral("SpellChecker"));
    }
    auto range = [doc](int s, int l) {
        QTextCursor c(doc);
        c.setPosition(s);
        // KeepAnchor leaves the anchor at s while the position moves on, so the cursor selects the
        // l characters between them.
        c.setPosition(s + l, QTextCursor::KeepAnchor);
        return c;
    };
    return {[doc] { return doc->toPlainText(); },
            [range, setCursor](int s, int l) { setCursor(range(s, l)); },
            [range](int s, int l, const QString& t) { range(s, l).insertText(t); }};
}

}

QString SpellChecker::dictionaryAff() { return QStringLiteral("/usr/share/hunspell/en_US.aff"); }
QString SpellChecker::dictionaryDic() { return QStringLiteral("/usr/share/hunspell/en_US.dic"); }

SpellChecker::SpellChecker(QObject* parent) : QObject(parent) {}
SpellChecker::~SpellChecker() = default;

void SpellChecker::setMainLexicons(const QString& v)
{
    m_mainLexicons = v;
    m_hunspell.reset();
}

void SpellChecker::setUserLexicons(const QString& v)
{
    m_userLexicons = v;
    // Dropping the dictionary makes the next load() read the new lists. Words that addWord() could
    // not write to a file are forgotten with it.
    m_hunspell.reset();
}

std::string SpellChecker::encode(const QString& s) const
{
    // Hunspell works on bytes in its dictionary's encoding, so this and decode() depend on m_utf8,
    // which load() sets.
    return m_utf8 ? s.toStdString() : s.toLatin1().toStdString();
}

QString SpellChecker::decode(const std::string& s) const
{
    return m_utf8 ? QString::fromStdString(s) : QString::fromLatin1(s.data(), qsizetype(s.size()));
}

void SpellChecker::load()
{
    if (m_hunspell)
        return;
    if (!QFileInfo::exists(dictionaryAff()) || !QFileInfo::exists(dictionaryDic()))
        throw RuntimeError(ErrNo::FileNotFound, QStringLiteral("File not found"), QStringLiteral("SpellChecker"));
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(dictionaryAff()).constData(),
                                            QFile::encodeName(dictionaryDic()).constData());
    // This must come before the word lists are read, because encode() below already uses it.
    m_utf8 = QString::fromStdString(m_hunspell->get_dict_encoding()).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;

    // The user's word lists; a missing one is created empty where its folder allows.
    for (const QString& path : pathList(m_userLexicons)) {
        QFile f(path);
        if (!f.exists()) {
            f.open(QIODevice::WriteOnly);
            // A list that has just been created has no words to read.
            continue;
        }
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QStringList words = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (const QString& w : words)
            if (!w.trimmed().isEmpty())
                m_hunspell->add(encode(w.trimmed()));
    }
}

bool SpellChecker::isKnown(const QString& word)
{
    load();
    // The comparison is exact, so ignoring "Foo" does not ignore "foo".
    if (m_ignoreAll.contains(word))
        return true;
    return m_hunspell->spell(encode(word));
}

QStringList SpellChecker::suggestions(const QString& word)
{
    QStringList out;
    for (const std::string& s : m_hunspell->suggest(encode(word)))
        out << decode(s);
    return out;
}

void SpellChecker::addWord(const QString& word)
{
    // The word is added in memory first, so it is accepted even if there is no list or the file
    // cannot be written.
    m_hunspell->add(encode(word));
    const QStringList lists = pathList(m_userLexicons);
    if (lists.isEmpty())
        return;
    QFile f(lists.first());
    if (!f.open(QIODevice::ReadWrite))
        return;  // the word stays known for this session
    // The file holds one UTF-8 word per line, as load() expects. If its last line lacks a line
    // end, one is put in front: "abc" becomes "abc", then the new word on its own line, instead of
    // both running together.
    QByteArray line = word.toUtf8() + '\n';
    if (f.size() > 0) {
        f.seek(f.size() - 1);
        if (f.read(1) != "\n")
            line.prepend('\n');
    }
    f.seek(f.size());
    f.write(line);
}

bool SpellChecker::Check(QWidget* ctl)
{
    m_textChanged = false;
    TextBox box = textBox(ctl);
    load();

    const QString original = box.text();
    // These replacements last for one call, whereas m_ignoreAll is a member and keeps its words
    // for later calls.
    QHash<QString, QString> changeAll;
    int pos = 0, start = 0, length = 0;
    for (;;) {
        // The text is read afresh in each round, since a replacement may have changed its length
        // and shifted what follows.
        const QString text = box.text();
        if (!nextWord(text, pos, start, length))
            break;
        const QString word = text.mid(start, length);
        if (const auto it = changeAll.constFind(word); it != changeAll.constEnd()) {
            box.replace(start, length, *it);
            // The scan goes on behind the replacement, which is therefore not checked itself.
            // Replacing "teh" at 4 with "the" continues at 7.
            pos = start + int(it->size());
            continue;
        }
        if (isKnown(word)) {
            pos = start + length;
            continue;
        }

        box.select(start, length);
        const QStringList suggested = suggestions(word);
        SpellingDialog::Answer answer;
        QString replacement;
        {
            SpellingDialog dialog(ctl->window());
            // The first suggestion is handed over only if m_alwaysSuggest is set and there is one.
            // Otherwise the word itself is passed.
            dialog.setWord(word, suggested, m_alwaysSuggest && !suggested.isEmpty() ? suggested.first() : word);
            dialog.exec();
            answer = dialog.answer();
            replacement = dialog.changeTo();
        }
        // Cancel is tested outside the switch, where break would leave only the switch and not the
        // loop. Changes made before it stay in the box.
        if (answer == SpellingDialog::Cancel)
            break;
        switch (answer) {
        case SpellingDialog::IgnoreAll:
            m_ignoreAll.insert(word);
            pos = start + length;
            break;
        case SpellingDialog::Add:
            addWord(word);
            pos = start + length;
            break;
        case SpellingDialog::ChangeAll:
            changeAll.insert(word, replacement);
            [[fallthrough]];
        case SpellingDialog::Change:
            // An unchanged word is not written back, which spares the box a needless edit.
            if (replacement != word)
                box.replace(start, length, replacement);
            pos = start + int(replacement.size());
            break;
        default:
            // Any other answer passes over this occurrence only, so the same word is asked about
            // again further on.
            pos = start + length;
            break;
        }
    }

    box.select(0, 0);
    // The texts themselves are compared, so edits that cancel each other out count as no change.
    m_textChanged = box.text() != original;
    return m_textChanged;
}
