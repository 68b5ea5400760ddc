/*
 * A function-local static holds the one shared seams instance, built on first call.
 */
#include "app/modules/home/submodules/freight/dialogs/progress_card_seams.h"

ProgressCardSeams &ProgressCardSeams::current() {
    static ProgressCardSeams seams;
    return seams;
}
