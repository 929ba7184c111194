#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTimer;

namespace Harbek::ConfigFrm {

// A page's search field with its busy mark. The text is handed on a short pause after the
// last keystroke (searchChanged), so typing a word starts one search, not one per letter;
// the mark shows while the page says a search runs (setBusy).
class SearchBox final : public QWidget
{
    Q_OBJECT
public:
    explicit SearchBox(const QString &placeholder, QWidget *parent = nullptr);

    QString text() const;
    // Sets the text and hands it on at once (tests, clearing the search).
    void setText(const QString &text);
    void setBusy(bool busy);
    bool isBusy() const;

    QLineEdit *edit() const { return m_edit; }

    // Narrow by default, so a menu strip with many commands still fits a small screen; it
    // takes the room a strip has to spare.
    QSize sizeHint() const override;

signals:
    void searchChanged(const QString &text);

private:
    QLineEdit *m_edit;
    QLabel *m_busy;
    QTimer *m_pause;
};

} // namespace Harbek::ConfigFrm
