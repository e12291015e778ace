// The show's order: the strip's order, or under Shuffle a random order of its own (TShuffle).
#include "MainU.h"

namespace {

// Thumbnails loaded since the order was last consulted join the part not yet shown.
void catchUp(TShuffle& order, int count) {
    while (order.Count() < count)
        order.Add();
}

} // namespace

int TMF::StepTarget(int step) {
    if (!Settings.Shuffle) {
        const int target = List->ItemIndex() + step;
        return target >= 0 && target < List->Count() ? target : -1;
    }
    catchUp(ShowOrder, List->Count());
    return step > 0 ? ShowOrder.Next() : ShowOrder.Previous();
}

void TMF::JumpTo(int position) {
    if (!Settings.Shuffle) {
        List->SetItemIndex(position);
        return;
    }
    catchUp(ShowOrder, List->Count());
    ShowOrder.MoveTo(position);
    List->SetItemIndex(ShowOrder.At(ShowOrder.Position()));
}

void TMF::FollowOrder(int index) {
    if (!Settings.Shuffle) return;
    catchUp(ShowOrder, List->Count());
    ShowOrder.Show(index);
}
