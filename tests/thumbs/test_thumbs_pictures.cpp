// The wall's pictures: kept at the video's own shape, only those near the screen held decoded
// (the rest read back from the cache when they come into view), and the selection drawn on them.
#include <QtTest>

#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>

#include "core/appglobals.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/exitpolicy.h"
#include "ui/appform.h"
#include "ui/captiondelegate.h"
#include "ui/folderitemsmodel.h"
#include "ui/wallpictures.h"

using namespace ThumbsFixtures;

namespace {
constexpr int kWait = 120000;
} // namespace

class TestThumbsPictures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void picturesKeepTheVideosShape();
    void onlyPicturesNearTheScreenStayDecoded();
    void selectedPicturesAreMarked();

private:
    // The window over a stand-in tool that gives every capture a 16:9 picture in a transparent
    // 128-pixel square.
    void newForm();
    QString listed(int videos);
    int rowOf(const QString &name) const { return m_form->Items->rowOfPath(m_folder + name); }

    std::unique_ptr<TAppForm> m_form;
    QString m_folder;
    int m_testNo = 0;
};

void TestThumbsPictures::initTestCase()
{
    InitTestEnvironment();
}

void TestThumbsPictures::init()
{
    ++m_testNo;
    AppRunning = true;
}

void TestThumbsPictures::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    m_form.reset();
}

void TestThumbsPictures::newForm()
{
    const QString program = TestRoot() + QStringLiteral("/prog %1").arg(m_testNo);
    QVERIFY(QDir().mkpath(program));
    SetProgramFolder(program);
    const QString ready = program + QStringLiteral("/ready.png");
    QImage picture(128, 128, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 28; y < 100; ++y)
        for (int x = 0; x < 128; ++x)
            picture.setPixelColor(x, y, QColor(x * 2, y * 2, 90));
    QVERIFY(picture.save(ready));
    QVERIFY(WriteScript(program + QStringLiteral("/ffmpeg"),
                        QStringLiteral("for a in \"$@\"; do case \"$a\" in *.png) cp %1 "
                                       "\"$a\";; esac; done\n")
                            .arg(ShellQuoted(ready))));
    m_form = std::make_unique<TAppForm>();
    m_form->resize(800, 600);
}

QString TestThumbsPictures::listed(int videos)
{
    m_folder = TestRoot() + QStringLiteral("/videos%1/").arg(m_testNo);
    QDir().mkpath(m_folder);
    for (int i = 0; i < videos; ++i)
        WriteFile(m_folder + QStringLiteral("clip %1.mp4").arg(i, 4, 10, QChar(u'0')), "v");
    m_form->SetStatusPanelText(3, QString());
    m_form->Edit1->setText(m_folder);
    [&] {
        QVERIFY(ListAndWait(*m_form));
        QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    }();
    return m_folder;
}

// Found: every item kept a 128 x 128 picture, its transparent margins included.
void TestThumbsPictures::picturesKeepTheVideosShape()
{
    newForm();
    listed(1);
    const QPixmap shown = m_form->Items->picture(rowOf("clip 0000.mp4"));
    QCOMPARE(shown.size(), QSize(128, 72));
    QCOMPARE(shown.toImage().pixelColor(0, 0), QColor(0, 56, 90));
    QCOMPARE(m_form->Items->item(rowOf("clip 0000.mp4")).pictureSide, 128);
    QCOMPARE(m_form->Items->pictures().heldBytes(), qint64(128 * 72 * 4 / 1024 + 1) * 1024);
}

// Found: the wall's memory grew by about 88 KB a video, 509 MB at 4000.
void TestThumbsPictures::onlyPicturesNearTheScreenStayDecoded()
{
    newForm();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const qint64 budget = 1 << 20; // about 28 pictures of 128 x 72
    m_form->Items->pictures().setBudget(budget);
    listed(200);
    QCOMPARE(m_form->Items->picturedCount(), 200);
    QVERIFY(m_form->Items->pictures().heldBytes() <= budget);
    const int last = m_form->Items->count() - 1;
    const auto decoded = [&] {
        int held = 0;
        for (int row = 0; row <= last; ++row)
            held += !m_form->Items->picture(row).isNull();
        return held;
    };
    QVERIFY2(decoded() <= 29, qPrintable(QString::number(decoded())));

    // Scrolled to the end and drawn: what comes into view is read back from the cache.
    m_form->ListView1->scrollToBottom();
    m_form->ListView1->viewport()->grab();
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->Items->picture(last).isNull(), kWait);
    QCOMPARE(m_form->Items->picture(last).size(), QSize(128, 72));
    // Back to the top: the first pictures come back the same way.
    m_form->ListView1->scrollToTop();
    QTRY_VERIFY_WITH_TIMEOUT(
        (m_form->ListView1->viewport()->grab(), !m_form->Items->picture(0).isNull()), kWait);
    QVERIFY(m_form->Items->pictures().heldBytes() <= budget);
    QVERIFY(decoded() <= 29);
    QCOMPARE(m_form->Items->picturedCount(), 200);
}

// Found: only the caption showed the selection, not the picture.
void TestThumbsPictures::selectedPicturesAreMarked()
{
    newForm();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    listed(2);
    QListView *view = m_form->ListView1;
    const QModelIndex index = m_form->Items->index(rowOf("clip 0001.mp4"));
    const QRect square = CaptionDelegate::PictureSquare(view->visualRect(index), m_form->Zoom());
    const auto shot = [&] { return view->viewport()->grab(square).toImage(); };
    QTRY_VERIFY(shot() == shot());
    const QImage plain = shot();
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    QTRY_VERIFY(shot() != plain);
    // The picture's own rectangle is framed: its edge changed, and its middle shows through.
    const QImage marked = shot();
    const QPoint edge(square.width() / 2, (square.height() - 72) / 2);
    QVERIFY(marked.pixelColor(edge) != plain.pixelColor(edge));
    view->clearSelection();
    QTRY_COMPARE(shot(), plain);
}

QTEST_MAIN(TestThumbsPictures)
#include "test_thumbs_pictures.moc"
