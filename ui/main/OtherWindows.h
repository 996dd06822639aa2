#pragma once
// The windows the program creates at start-up, in their order after the main
// window. Those that are not built yet are small hidden placeholders saying
// so; the caller builds the others itself, each at its place in the order.

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vesk {

// Object names of the windows created after the main window, in creation
// order. "DatMod" is the data module, no window.
[[nodiscard]] const std::vector<QString>& StartUpWindowOrder();

// Goes through StartUpWindowOrder: a name found in `builtOnes` is created by
// its builder (which may return nullptr, for the data module); any other name
// that has a placeholder gets one, hidden, owned by `mainForm`. Returns the
// windows created, by name, in order.
std::vector<std::pair<QString, QWidget*>> CreateWindowsInOrder(
    QWidget* mainForm, const std::map<QString, std::function<QWidget*()>>& builtOnes);

}  // namespace vesk
