/*
 * Keeps an integer tag as a dynamic QObject property; a null or untagged object reads 0.
 */
#include "ui/widgets/Tag.h"

#include <QObject>
#include <QVariant>

namespace vesk {

namespace {
constexpr char kTagProperty[] = "tag";
}

int Tag(const QObject* object) { return object != nullptr ? object->property(kTagProperty).toInt() : 0; }

void SetTag(QObject* object, int tag) { object->setProperty(kTagProperty, tag); }

}  // namespace vesk
