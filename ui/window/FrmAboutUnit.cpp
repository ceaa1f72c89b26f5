#include "ui/window/FrmAboutUnit.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include "ui/Language.h"
#include "ui/window/common/AppFont.h"
#include "ui/window/common/WindowFrame.h"
#include "ui_FrmAboutUnit.h"

namespace {

constexpr int kClientWidth = 381;
constexpr int kClientHeight = 357;

// The logo scaled down in proportion to fit the area, never up.
QPixmap Logo(const QSize& area, qreal pixelRatio) {
    QSvgRenderer renderer(QStringLiteral(":/about/logo.svg"));
    if (!renderer.isValid()) return {};
    QSize size = renderer.defaultSize();
    // A logo of 400 by 100 in an area of 200 by 100 becomes 200 by 50; one that fits keeps its own
    // size.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area, Qt::KeepAspectRatio);
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2, a logo of
    // 200 by 50 gets 400 by 100 pixels and stays sharp.
    QPixmap pixmap(size * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap's contents are undefined, so it is cleared before the logo is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

}  // namespace

VendorInfo LoadVendorInfo() {
    QFile file(QStringLiteral(":/about/vendor.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Text that is not valid JSON gives an empty object, and every field then stays empty.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const auto text = [&object](const QString& key) {
        // The fallback works key by key: an English company name may stand beside a city that has
        // no English form.
        const QString english = object.value(key + QStringLiteral("_en")).toString();
        if (CurrentLanguage() == Language::English && !english.isEmpty()) return english;
        return object.value(key).toString();
    };
    VendorInfo info;
    info.url = object.value(QStringLiteral("url")).toString();
    info.company = text(QStringLiteral("company"));
    info.city = text(QStringLiteral("city"));
    for (const QJsonValue& phone : object.value(QStringLiteral("phones")).toArray())
        info.phones << phone.toString();
    return info;
}

TFrmAbout::TFrmAbout(const QWidget* centreOn) : ui(std::make_unique<Ui::TFrmAbout>()) {
    ui->setupUi(this);
    CentreFrameOn(this, centreOn);
    resize(kClientWidth, kClientHeight);

    const VendorInfo vendor = LoadVendorInfo();
    m_url = vendor.url;

    ui->Image1->setPixmap(Logo(ui->Image1->size(), devicePixelRatioF()));

    QFont linkFont = TahomaOfHeight(font(), 13);
    linkFont.setUnderline(true);
    ui->Label1->setFont(linkFont);
    ui->Label1->setText(vendor.url);
    ui->Label1->installEventFilter(this);
    // Gives the link its resting colour before the mouse has been near it.
    Label1MouseLeave();

    ui->Label2->setFont(TahomaOfHeight(font(), 16));
    // The company and the city keep their lines even when empty, so three phones make five lines.
    QStringList lines{vendor.company, vendor.city};
    lines << vendor.phones;
    ui->Label2->setText(lines.join(QLatin1Char('\n')));

    ui->BtnOK->setFont(TahomaOfHeight(font(), 19));
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because the unique_ptr needs the complete Ui::TFrmAbout to delete it, and the
// header just declares that class.
TFrmAbout::~TFrmAbout() = default;

bool TFrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Label1) {
        switch (event->type()) {
            case QEvent::Enter:
                Label1MouseEnter();
                break;
            case QEvent::Leave:
                Label1MouseLeave();
                break;
            case QEvent::MouseButtonRelease: {
                // Qt sends the release to the widget that was pressed, even with the pointer
                // elsewhere, so dragging off the label before letting go cancels the click.
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton &&
                    ui->Label1->rect().contains(mouse->position().toPoint()))
                    Label1Click();
                break;
            }
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmAbout::Label1MouseEnter() {
    QPalette palette = ui->Label1->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    ui->Label1->setPalette(palette);
}

void TFrmAbout::Label1MouseLeave() {
    QPalette palette = ui->Label1->palette();
    // The hover changes WindowText alone, so the palette's Link colour is still there to return
    // to.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    ui->Label1->setPalette(palette);
}

void TFrmAbout::Label1Click() {
    QDesktopServices::openUrl(QUrl(m_url));
}
