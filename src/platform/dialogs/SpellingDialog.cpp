/*
 * Shows one unknown word with its suggestions and a field for the replacement, and records which
 * choice the user made. setWord fills the dialog; once it has closed, answer tells the choice and
 * changeTo the text to put in. The buttons, a double click on a suggestion and Escape lead to
 * finish or reject, which set the answer before the dialog closes.
 */
#include "platform/dialogs/SpellingDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SpellingDialog::SpellingDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SpellingDialog"));
    setWindowTitle(tr("Spelling"));

    auto* lblWord = new QLabel(tr("Not in Word List:"), this);
    m_word = new QLineEdit(this);
    m_word->setObjectName(QStringLiteral("txtNotInList"));
    m_word->setReadOnly(true);
    lblWord->setBuddy(m_word);

    auto* lblChange = new QLabel(tr("C&hange To:"), this);
    m_changeTo = new QLineEdit(this);
    m_changeTo->setObjectName(QStringLiteral("txtChangeTo"));
    lblChange->setBuddy(m_changeTo);

    auto* lblSuggest = new QLabel(tr("Suggestio&ns:"), this);
    m_suggestions = new QListWidget(this);
    m_suggestions->setObjectName(QStringLiteral("lstSuggestions"));
    lblSuggest->setBuddy(m_suggestions);

    auto* fields = new QGridLayout;
    fields->addWidget(lblWord, 0, 0);
    fields->addWidget(m_word, 0, 1);
    fields->addWidget(lblChange, 1, 0);
    fields->addWidget(m_changeTo, 1, 1);
    fields->addWidget(lblSuggest, 2, 0, Qt::AlignTop);
    fields->addWidget(m_suggestions, 2, 1);

    auto* buttons = new QVBoxLayout;
    const struct { const char* name; QString caption; Answer answer; } defs[] = {
        {"cmdIgnore", tr("&Ignore"), Ignore},
        {"cmdIgnoreAll", tr("I&gnore All"), IgnoreAll},
        {"cmdChange", tr("&Change"), Change},
        {"cmdChangeAll", tr("Change A&ll"), ChangeAll},
        {"cmdAdd", tr("&Add"), Add},
        {"cmdCancel", tr("Cancel"), Cancel},
    };
    for (const auto& d : defs) {
        auto* b = new QPushButton(d.caption, this);
        b->setObjectName(QLatin1String(d.name));
        // Qt would otherwise let Enter press whichever button has the focus; with this off, Enter
        // stays with Change.
        b->setAutoDefault(false);
        if (d.answer == Change)
            b->setDefault(true);
        const Answer a = d.answer;
        connect(b, &QPushButton::clicked, this, [this, a] { finish(a); });
        buttons->addWidget(b);
    }
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    // A refilled list also changes its current item. The test keeps an emptied list and the
    // disabled "(no suggestions)" line out of the Change To field.
    connect(m_suggestions, &QListWidget::currentTextChanged, this, [this](const QString& s) {
        if (m_suggestions->currentItem() && (m_suggestions->currentItem()->flags() & Qt::ItemIsEnabled))
            m_changeTo->setText(s);
    });
    connect(m_suggestions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item->flags() & Qt::ItemIsEnabled)
            finish(Change);
    });
}

void SpellingDialog::setWord(const QString& word, const QStringList& suggestions, const QString& changeTo)
{
    m_word->setText(word);
    m_suggestions->clear();
    if (suggestions.isEmpty()) {
        auto* none = new QListWidgetItem(tr("(no suggestions)"), m_suggestions);
        none->setFlags(Qt::NoItemFlags);
    } else {
        m_suggestions->addItems(suggestions);
    }
    // Set after the list is refilled, so that no change of its current item overwrites the
    // proposal.
    m_changeTo->setText(changeTo);
    m_changeTo->selectAll();
    m_changeTo->setFocus();
}

QString SpellingDialog::changeTo() const
{
    return m_changeTo->text();
}

// Escape and the window's close button arrive here without finish; setting Cancel keeps an earlier
// word's answer from being read again.
void SpellingDialog::reject()
{
    m_answer = Cancel;
    QDialog::reject();
}

void SpellingDialog::finish(Answer a)
{
    m_answer = a;
    // Calls the base class because the answer is already set.
    if (a == Cancel)
        QDialog::reject();
    else
        accept();
}
