#pragma once

#include <functional>

class QLabel;

// Makes a label act as a web link: a left click released over it runs onClick. The label keeps
// presses and double-clicks to itself, so a link never starts a window drag or a click of the
// panel behind it.
void MakeLinkLabel(QLabel *label, std::function<void()> onClick);
