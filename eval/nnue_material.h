// The material-only starting net: a net whose integer evaluation is the
// material balance exactly (pawn 80, knight and bishop 260, rook 400, queen
// 800 points), built into the program until a trained net replaces
// eval/nets/default.vnn, and the trainer's possible starting point.
#pragma once

#include "eval/nnue_file.h"

constexpr int MATERIAL_NET_HIDDEN = 256;

NetParameters MaterialNetParameters();
