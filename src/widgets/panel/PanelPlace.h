#pragma once

// Where the two windows open on the screen: the chat client's window and, beside it, the panel.

#include <QPoint>
#include <QRect>
#include <QSize>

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
