#pragma once

// Where the two windows open on the screen: the chat client's window and, beside it, the panel.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

/** The room between the chat window and the panel beside it, in pixels. */
constexpr int kPanelGap = 8;

/**
 * The chat window's frame on the screen's `available` area: `wanted` (the frame's size) shrunk to
 * fit it, and placed so that a panel of size `panel` fits beside it to the right when the area is
 * wide enough for both; centred otherwise.
 */
QRect ChatFramePlace(const QRect& available, QSize wanted, QSize panel);

/**
 * Where the panel opens, its top left corner: beside the chat window's frame `chatFrame`, to its
 * right or else to its left, level with the member list `memberList`, when it fits there on
 * `available`; otherwise over the member list, flush with its right side. It is always wholly on
 * `available`.
 */
QPoint PanelPlace(const QRect& available, const QRect& chatFrame, const QRect& memberList, QSize panel);

/** A window's place as the settings keep it between runs: "LEFT,TOP,WIDTH,HEIGHT" in pixels. */
QString PlaceText(const QRect& place);

/** The place that `text` holds; nothing when it holds none (empty, malformed, or of no size). */
std::optional<QRect> PlaceFromText(const QString& text);

/**
 * A place kept from an earlier run, brought onto this run's screen: shrunk to fit `available`, then
 * moved as little as needed to lie wholly on it.
 */
QRect KeptOnScreen(const QRect& available, const QRect& place);
