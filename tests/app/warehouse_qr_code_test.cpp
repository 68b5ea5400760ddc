// The warehouse QR code: what it encodes, the file it is saved to, and the
// names made from nicknames. Files go to a temporary Downloads folder.

#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_file.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/icon_filled_button.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "platform/desktop/downloads_folder.h"
#include "support/task_runner.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using core::WarehouseModel;
using platform::desktop::DownloadsFolder;
using platform::desktop::FixedDownloadsFolder;
using testing_support::toastText;
using testing_support::waitUntil;

namespace {

// Only the id and the nickname matter to the QR code and its file name, so everything else stays
// as newInstance() leaves it.
WarehouseModel warehouse(const QString &id, const QString &name) {
    WarehouseModel w = WarehouseModel::newInstance();
    w.id = id;
    w.nome = name;
    return w;
}

// What a phone scanning the image would read; "" when nothing decodes.
QString decode(const QImage &image) {
    // ZXing reads 8-bit luminance, so the image is converted to greyscale first; bytesPerLine is
    // passed as the row stride because Qt may pad scan lines.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    // Limiting the hints to QR codes keeps the decoder from reporting any other format.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// Every test saves into a fresh temporary directory set as the Downloads folder, and TearDown
// clears that setting so no later test writes into a removed directory.
class WarehouseQrCodeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(downloads.isValid());
        DownloadsFolder::setCurrent(std::make_shared<FixedDownloadsFolder>(downloads.path()));
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        DownloadsFolder::setCurrent(nullptr);
    }

    WarehouseQrCodeDialog *open(const WarehouseModel &w) {
        auto *dialog = WarehouseQrCodeDialog::open(window.get(), w);
        QCoreApplication::processEvents();
        return dialog;
    }
    // The toast kind is told apart by its fill colour, compared with the style defined for that
    // kind.
    design::ToastWidget *toast() { return design::OverlayHost::of(window.get())->currentToast(); }
    bool toastIs(design::rules::ToastKind kind) {
        return toast() && toast()->style().fill == design::rules::toastStyle(kind).fill;
    }
    // File names come sorted by name, so the expected lists are written in that order.
    QStringList files() { return QDir(downloads.path()).entryList(QDir::Files, QDir::Name); }
    QString pathOf(const QString &name) { return QDir(downloads.path()).filePath(name); }

    QTemporaryDir downloads;
    std::unique_ptr<QWidget> window;
};

} // namespace

// The saved file is named after the nickname and holds a 300×300 image that decodes to the
// document id and nothing more; the dialog stays open after saving.
TEST_F(WarehouseQrCodeTest, TheSavedImageDecodesToExactlyTheDocumentIdAndTheToastNamesItsPath) {
    const WarehouseModel w = warehouse("Ab3dEf6hIj9kLm2nOp5q", "Galpão Central");
    WarehouseQrCodeDialog *dialog = open(w);
    // The 20-character id gives a code of 37 modules a side.
    EXPECT_EQ(dialog->qrCodeView()->moduleCount(), 37) << "version 5";
    EXPECT_EQ(dialog->qrCodeView()->size(), QSize(300, 300));
    testing_support::saveSnapshot(window.get(), "warehouse_qr_code_dialog");

    QTest::mouseClick(dialog->downloadButton(), Qt::LeftButton);
    ASSERT_EQ(files(), QStringList{"Galpão Central.png"});
    const QImage saved(pathOf("Galpão Central.png"));
    EXPECT_EQ(saved.size(), QSize(300, 300)) << "one image pixel per point";
    EXPECT_EQ(decode(saved), w.id);
    // The toast shows the path with the platform's native separators.
    EXPECT_EQ(toastText(window.get()), "O QR code foi baixado. Caminho para o arquivo: " +
                               QDir::toNativeSeparators(pathOf("Galpão Central.png")));
    EXPECT_TRUE(toastIs(design::rules::ToastKind::success));
    EXPECT_TRUE(design::LayerHandle::containing(dialog).isOpen()) << "the dialog stays open after saving";

    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return design::OverlayHost::of(window.get())->layerCount() == 0; }));
}

// A file is replaced only when it was written for the same warehouse id; otherwise the next free
// "Name (n).png" is used.
TEST_F(WarehouseQrCodeTest, SavingAgainReplacesItsOwnFileButNeverAnotherOne) {
    WarehouseQrCodeDialog *first = open(warehouse("id-primeiro", "Central"));
    first->download();
    first->download();
    EXPECT_EQ(files(), QStringList{"Central.png"}) << "the same warehouse twice: its file is replaced";

    open(warehouse("id-segundo", "Norte"))->download();
    EXPECT_EQ(files(), (QStringList{"Central.png", "Norte.png"}));

    // A file the program did not write, and another warehouse whose nickname
    // makes the same name, are kept: the new code goes beside them.
    QFile mine(pathOf("Sul.png"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("fotos da mudança");
    mine.close();
    // id-sul finds Sul.png taken by a foreign file and writes "Sul (2).png"; id-sul-2 finds both
    // taken and writes "Sul (3).png"; id-sul then replaces its own "Sul (2).png" instead of adding
    // a fourth.
    open(warehouse("id-sul", "Sul"))->download();
    open(warehouse("id-sul-2", "Sul"))->download();
    open(warehouse("id-sul", "Sul"))->download();
    EXPECT_EQ(files(), (QStringList{"Central.png", "Norte.png", "Sul (2).png", "Sul (3).png", "Sul.png"}));
    QFile kept(pathOf("Sul.png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("fotos da mudança"));
    // warehouseIdOf reports that "Sul (2).png" belongs to id-sul, the warehouse whose third save
    // replaced it.
    EXPECT_EQ(warehouse_qr::warehouseIdOf(pathOf("Sul (2).png")), "id-sul");
    EXPECT_EQ(decode(QImage(pathOf("Sul (3).png"))), "id-sul-2");
    EXPECT_TRUE(toastText(window.get()).endsWith(QDir::toNativeSeparators(pathOf("Sul (2).png")))) << "the toast names the file written";
}

// Slashes, backslashes and runs of dots become underscores, so "../../etc/passwd" turns into six
// underscores followed by "etc_passwd", and no subdirectory appears.
TEST_F(WarehouseQrCodeTest, ANicknameWithSeparatorsStaysInTheChosenFolder) {
    open(warehouse("id-1", "CD 1/2 \\ Norte"))->download();
    open(warehouse("id-2", "../../etc/passwd"))->download();
    EXPECT_EQ(files(), (QStringList{"CD 1_2 _ Norte.png", "______etc_passwd.png"}));
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// FixedDownloadsFolder takes a Downloads path and a library path. With Downloads empty the file
// goes under the library path, which is created when absent; with both empty the save fails with
// an error toast.
TEST_F(WarehouseQrCodeTest, WithoutDownloadsTheLibraryFolderTakesTheFileAndWithoutEitherTheSaveFails) {
    QTemporaryDir library;
    DownloadsFolder::setCurrent(std::make_shared<FixedDownloadsFolder>(QString(), library.path() + "/galpoes"));
    open(warehouse("id-1", "Central"))->download();
    EXPECT_TRUE(QFile::exists(library.path() + "/galpoes/Central.png")) << "the library folder is made when missing";

    DownloadsFolder::setCurrent(std::make_shared<FixedDownloadsFolder>(QString(), QString()));
    open(warehouse("id-1", "Central"))->download();
    EXPECT_TRUE(toastText(window.get()).startsWith("Erro ao baixar QR Code.\nErro:  ")) << toastText(window.get()).toStdString();
    EXPECT_TRUE(toastIs(design::rules::ToastKind::error));
}

// An empty id gives a code with no modules, so download() shows the conversion message and writes
// no file.
TEST_F(WarehouseQrCodeTest, AWarehouseWithoutIdHasNoCodeToSave) {
    WarehouseQrCodeDialog *dialog = open(warehouse("", "Sem id"));
    EXPECT_EQ(dialog->qrCodeView()->moduleCount(), 0);
    dialog->download();
    EXPECT_EQ(toastText(window.get()), "Não foi possível converter o QR Code em imagem!\nPor favor, entre em contato com o suporte.");
    EXPECT_TRUE(files().isEmpty());
}

// Separators, reserved and control characters, a right-to-left override, a leading dot and runs of
// dots become underscores, while a single inner dot stays. Trailing dots and spaces are cut, and
// empty or blank names become "galpao". Reserved device names, with or without an extension, get a
// leading underscore, but "Console" does not. Accents and emoji are kept.
TEST(WarehouseQrFileName, KeepsTheNicknameRecognisableAndSafe) {
    const struct {
        const char *nickname;
        const char *name;
    } cases[] = {
        {"Galpão Central", "Galpão Central"},
        {"CD 1/2", "CD 1_2"},
        {"a\\b", "a_b"},
        {"<>:\"|?*", "_______"},
        {"..", "__"},
        {"../x", "___x"},
        {"a..b", "a__b"},
        {".oculto", "_oculto"},
        {"Fim. ", "Fim"},
        {"", "galpao"},
        {"   ", "galpao"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Console", "Console"},
        {"linha\nnova\ttab", "linha_nova_tab"},
        {"Galp\u202Eoa", "Galp_oa"},
        {"Depósito 🚚", "Depósito 🚚"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(warehouse_qr::safeFileName(QString::fromUtf8(c.nickname)), QString::fromUtf8(c.name)) << c.nickname;

    // A 300-character nickname is cut to 120 characters.
    const QString longName = warehouse_qr::safeFileName(QString(300, u'x'));
    EXPECT_EQ(longName.size(), 120);
}
