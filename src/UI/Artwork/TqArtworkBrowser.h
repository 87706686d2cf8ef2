#pragma once

#include <vector>

#include "UI/Artwork/TqArtworkCapture.h"

// The in-app browser's pictures: the tool bar's buttons in their states and
// the font slider's knob.
namespace tq::artwork {

std::vector<NamedDrawing> browserDrawings();

}  // namespace tq::artwork
