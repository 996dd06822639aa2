#pragma once
// A control's integer tag, kept as the dynamic property "tag"; handlers shared
// by several controls tell them apart by it. An object without one reads 0.

class QObject;

namespace vesk {

int Tag(const QObject* object);
void SetTag(QObject* object, int tag);

}  // namespace vesk
