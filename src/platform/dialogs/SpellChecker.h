#pragma once
// Spelling check of a text box in place, over hunspell's en_US dictionary and the user's own
// word lists (plain text, one word a line).
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>

class Hunspell;
class QWidget;

class SpellChecker : public QObject
{
    Q_OBJECT
    // Comma-joined paths. The main lexicons stand for the en_US dictionary; the user lexicons
    // are word lists, created empty where missing, and Add appends to the first of them.
    Q_PROPERTY(QString MainLexicons READ MainLexicons WRITE setMainLexicons)
    Q_PROPERTY(QString UserLexicons READ UserLexicons WRITE setUserLexicons)
    // On: "Change To" starts with the best suggestion. Off: it starts with the word itself.
    Q_PROPERTY(bool AlwaysSuggest READ AlwaysSuggest WRITE setAlwaysSuggest)
    // Whether the last check changed the text.
    Q_PROPERTY(bool TextChanged READ TextChanged)

public:
    static QString dictionaryAff();
    static QString dictionaryDic();

    explicit SpellChecker(QObject* parent = nullptr);
    ~SpellChecker() override;

    QString MainLexicons() const { return m_mainLexicons; }
    void setMainLexicons(const QString& v);
    QString UserLexicons() const { return m_userLexicons; }
    void setUserLexicons(const QString& v);
    bool AlwaysSuggest() const { return m_alwaysSuggest; }
    void setAlwaysSuggest(bool v) { m_alwaysSuggest = v; }
    bool TextChanged() const { return m_textChanged; }

    // Checks the text of a QLineEdit, QTextEdit or QPlainTextEdit word by word, asking the
    // user about each unknown word in the spelling dialog and correcting the box in place.
    // Afterwards the caret stands at the start and nothing is selected. Returns whether the
    // text was changed. Throws RuntimeError 13 for any other widget and 53 when the
    // dictionary is missing.
    bool Check(QWidget* ctl);

    // Whether the word is known: dictionary, user lists or ignored for this session.
    bool isKnown(const QString& word);

private:
    void load();
    std::string encode(const QString& s) const;
    QString decode(const std::string& s) const;
    QStringList suggestions(const QString& word);
    void addWord(const QString& word);

    QString m_mainLexicons;
    QString m_userLexicons;
    bool m_alwaysSuggest = false;
    bool m_textChanged = false;
    std::unique_ptr<Hunspell> m_hunspell;
    bool m_utf8 = true;
    QSet<QString> m_ignoreAll;
};
