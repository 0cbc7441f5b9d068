#pragma once

#include <QDialog>
#include <QFrame>

#include "online/feedback.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// One of the two choices at the top of the feedback form: a face and a caption on a panel
// that paints its own background, highlighted while selected.
class TChoicePanel : public QFrame
{
    Q_OBJECT
public:
    TChoicePanel(const QString &picture, QWidget *parent);
    QString Caption() const;
    void SetCaption(const QString &text);
    // Selected while its background is the highlight colour.
    bool IsSelected() const;
    void SetSelected(bool selected);

    QLabel *Image = nullptr;
    QLabel *Text = nullptr;

Q_SIGNALS:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The feedback form: a choice, a text and an optional e-mail address, sent to the maker's
// server. It frees itself when closed.
class TFeedbackForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFeedbackForm(QWidget *parent = nullptr);

    void FormCreate();
    void Image1Click();
    void Image2Click();
    void BitBtn1Click();

    QWidget *Panel3 = nullptr;
    TChoicePanel *Panel4 = nullptr;
    TChoicePanel *Panel5 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QWidget *Panel2 = nullptr;
    QPushButton *BitBtn1 = nullptr;

    static constexpr int kMemoMaxLength = 10000;

    // Whether a post is running; the form cannot be closed meanwhile.
    bool IsSending() const { return m_sending; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void createChoices(QVBoxLayout *column);
    void createTextBoxes(QVBoxLayout *column);
    void createSendButton(QVBoxLayout *column);
    void limitMemoLength();
    void showMessage(int icon, const QString &caption, const QString &text);
    bool m_sending = false;
};
