/*
 * Builds a strip of two round lamps, each followed by a label, and lets a caller set a lamp and
 * its label text in one call. A lamp shows lime when on and the palette's button colour when off.
 */
#include "ui/main/FilterIndicators.h"

#include <QHBoxLayout>
#include <QLabel>

#include "components/TWarningLight.h"

namespace vesk {

namespace {

// Side of each lamp in pixels, used as its fixed width and height.
constexpr int kLightSize = 12;

TWarningLight* MakeLight(QWidget* parent, const char* objectName) {
  auto* light = new TWarningLight(parent);
  light->setObjectName(QString::fromLatin1(objectName));
  light->SetShape(TWarningLight::stCircle);
  light->SetFaceColorOn(QColor(0x00, 0xFF, 0x00));  // lime
  // The off face takes the button colour, so an unlit lamp blends into the strip.
  light->SetFaceColorOff(light->palette().color(QPalette::Button));
  light->setFixedSize(kLightSize, kLightSize);
  return light;
}

QLabel* MakeLabel(QWidget* parent, const char* objectName) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(objectName));
  return label;
}

}  // namespace

FilterIndicators::FilterIndicators(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FilterIndicators"));
  filterLight_ = MakeLight(this, "FilterLight");
  filterLabel_ = MakeLabel(this, "L_Filter");
  markedLight_ = MakeLight(this, "MarkedLight");
  markLabel_ = MakeLabel(this, "L_Mark");

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(4);
  layout->addWidget(filterLight_);
  // Both labels get stretch factor 1, so spare width is split evenly between them while the lamps
  // keep their fixed size.
  layout->addWidget(filterLabel_, 1);
  layout->addWidget(markedLight_);
  layout->addWidget(markLabel_, 1);
}

void FilterIndicators::ShowFilter(bool on, const QString& text) {
  filterLight_->SetOn(on);
  filterLabel_->setText(text);
}

void FilterIndicators::ShowMarks(bool on, const QString& text) {
  markedLight_->SetOn(on);
  markLabel_->setText(text);
}

}  // namespace vesk
