#pragma once
// The dialog the spelling checker shows for each word it does not know.
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;

class SpellingDialog : public QDialog
{
    Q_OBJECT
public:
    enum Answer { Cancel, Ignore, IgnoreAll, Change, ChangeAll, Add };

    explicit SpellingDialog(QWidget* parent = nullptr);

    // The unknown word, its suggestions and the proposed replacement.
    void setWord(const QString& word, const QStringList& suggestions, const QString& changeTo);
    Answer answer() const { return m_answer; }
    QString changeTo() const;

    void reject() override;

private:
    void finish(Answer a);

    Answer m_answer = Cancel;
    QLineEdit* m_word;
    QLineEdit* m_changeTo;
    QListWidget* m_suggestions;
};
