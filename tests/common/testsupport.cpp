/*
 * Gives tests a private environment and helpers for files, dialogs and folder listings.
 * InitTestEnvironment has to run first, since one temporary root holds the program folder and the
 * XDG folders set in the environment. Dialogs are answered from a timer, which keeps firing inside
 * the event loop a modal dialog runs, so the command that opened the dialog can go on. Listings
 * are awaited through a signal spy attached before they start.
 */
#include "tests/common/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "core/appglobals.h"
#include "ui/appform.h"

namespace {
// Null until InitTestEnvironment has run, and TestRoot gives an empty string until then.
QTemporaryDir *testRoot = nullptr;
}

void InitTestEnvironment()
{
    // A second call keeps the first root, so paths handed out earlier stay valid.
    if (!testRoot)
        testRoot = new QTemporaryDir();
    const QString root = testRoot->path();
    QDir().mkpath(root + QStringLiteral("/program"));
    QDir().mkpath(root + QStringLiteral("/data-home"));
    QDir().mkpath(root + QStringLiteral("/config-home"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data-home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config-home")));
    SetProgramFilePath(QStringLiteral(CLIPVANE_EXECUTABLE));
    SetProgramFolder(root + QStringLiteral("/program"));
    // Port 9 on loopback is closed: nothing a test does can reach the maker's real host.
    ServerHost = QStringLiteral("127.0.0.1:9");
    AppRunning = true;
}

QString TestRoot()
{
    return testRoot ? testRoot->path() : QString();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure, and so does the -1 of an error: neither equals the size
    // asked for.
    return file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList RichTextLabels(const QWidget *window)
{
    QStringList rich;
    const auto labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
            rich << label->objectName() + u':' + label->text();
    return rich;
}

DialogAnswerer::DialogAnswerer(Answer answer) : m_answer(std::move(answer))
{
    connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::poll);
    m_timer.start(20);
}

DialogAnswerer::Answer DialogAnswerer::ClickButton(const QString &text)
{
    // The text is captured by copy because the answer outlives this call. Without a matching
    // button the dialog is rejected, so the command under test does not hang in it.
    return [text](QWidget *dialog) {
        const auto buttons = dialog->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
    };
}

void DialogAnswerer::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible())
        return;
    SeenDialog seenDialog;
    seenDialog.className = QString::fromLatin1(dialog->metaObject()->className());
    seenDialog.title = dialog->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        seenDialog.text = box->text();
        seenDialog.icon = box->icon();
        const auto buttons = box->buttons();
        for (QAbstractButton *b : buttons)
            seenDialog.buttons << b->text();
    }
    // Recorded before the answer runs, because the answer may close the dialog.
    seen << seenDialog;
    if (m_answer)
        m_answer(dialog);
    else if (auto *d = qobject_cast<QDialog *>(dialog))
        d->reject();
    else
        dialog->close();
}

QByteArray SettingsBytesWithoutBrowsingKeys(const QString &path)
{
    static const QByteArrayList browsingKeys = {
        "LastFolder",      "WindowLeft",     "WindowTop", "WindowWidth", "WindowHeight",
        "WindowMaximized", "MultiThreading", "SortBy",    "SortReverse", "ShowHidden",
        "Zoom"};
    QByteArrayList kept;
    const QByteArrayList lines = ReadFile(path).split('\n');
    // The key is what stands before "=": "Zoom=128" is dropped for "Zoom", while "[Settings]"
    // stays.
    for (const QByteArray &line : lines)
        if (!browsingKeys.contains(line.left(line.indexOf('='))))
            kept << line;
    return kept.join('\n');
}

bool ListAndWait(TAppForm &form, const std::function<void()> &start)
{
    // The spy must exist before start() runs: a listing that ends inside start() is then already
    // counted and needs no waiting.
    QSignalSpy listed(&form, &TAppForm::FolderListed);
    start();
    // A loaded machine may take a while over a large folder.
    return !listed.isEmpty() || listed.wait(60000);
}

bool ListAndWait(TAppForm &form, const QString &folder)
{
    if (!folder.isEmpty())
        form.Edit1->setText(folder);
    return ListAndWait(form, [&form] { form.Button1Click(); });
}
