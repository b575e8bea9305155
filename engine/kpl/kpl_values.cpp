#include "engine/kpl/kpl_values.h"

#include "engine/core/message_table.h"

const int16_t gKplErrorMessageNumbers[kKplErrorMessageCount] = {
    549, 550, 551, 552, 553, 554, 555, 556, 557, 558, 559, 560, 561, 562, 563, 564, 565,
    566, 567, 568, 569, 570, 571, 572, 573, 574, 575, 576, 577, 578, 579, 580, 581, 582,
    583, 584, 585, 586, 587, 588, 589, 590, 591, 592, 593, 594, 595, 596, 597, 598};

const char* KplStatusText(int32_t status) {
    int32_t i = status < 0 ? -status : status;
    if (i >= kKplErrorMessageCount) return "";
    return Msg(gKplErrorMessageNumbers[i]);
}
