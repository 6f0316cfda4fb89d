// Which positions the tuner learns from: quiet ones, where the static score
// is what the capture search finds, and the side to move is not in check.
// The tournament search's tables must be set up.
#pragma once

bool IsQuietForTuning();
