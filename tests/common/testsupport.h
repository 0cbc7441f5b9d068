#pragma once

#include <functional>

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

// Points every folder the program uses (program folder, data home, config home) at temporary
// folders, points the maker's site at a closed loopback port, and uses the built executable's
// version record. Call from initTestCase().
void InitTestEnvironment();
// The temporary root made by InitTestEnvironment.
QString TestRoot();

// Writes a file with the given bytes, creating its folders.
bool WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);
// The bytes of a settings.ini without the lines of the keys the main window keeps there for the
// next start (last folder, window place, switches, sort, hidden entries): the file as the
// thumbnail code wrote it.
QByteArray SettingsBytesWithoutBrowsingKeys(const QString &path);

class TAppForm;

// Runs `start`, which begins a listing in the main window (Go, Refresh, Back, a double click, a
// key), and waits until the window shows the listing: true once it does.
bool ListAndWait(TAppForm &form, const std::function<void()> &start);
// Lists the folder box's folder with Go, `folder` put into the box first unless empty, and waits
// until the list shows it.
bool ListAndWait(TAppForm &form, const QString &folder = QString());

// The texts of the window's labels (a message box's text among them) that it would show as rich
// text: markup in them would be drawn, and would load the pictures it names.
QStringList RichTextLabels(const QWidget *window);

// A dialog that appeared while a command ran, as the user saw it.
struct SeenDialog
{
    QString className;
    QString title;
    QString text;
    QStringList buttons; // in the order shown
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Watches for modal dialogs while it lives and answers each with the given action; the default
// presses Escape-equivalent (reject). Records what it saw.
class DialogAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget *dialog)>;
    explicit DialogAnswerer(Answer answer = {});
    // An answer that clicks the message box button whose text is given.
    static Answer ClickButton(const QString &text);
    QList<SeenDialog> seen;

private:
    void poll();
    Answer m_answer;
    QTimer m_timer;
};

// Records what the program asked the desktop to open, for the schemes a test hands it with
// QDesktopServices::setUrlHandler(scheme, &recorder, "open").
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};
