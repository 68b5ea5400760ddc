/*
 * Declares the three-stage complaint status as an aggregate of stage items.
 */
#pragma once

#include "core/models/apps/complaint_status_item_model.h"

namespace core {

class ComplaintStatusModel {
public:
    // Member order matters: create fills the members by position.
    ComplaintStatusItemModel novo;
    ComplaintStatusItemModel emAnalise;
    ComplaintStatusItemModel resolvido;

    static ComplaintStatusModel fromFiredartMap(const platform::firestore::ValueMap &map);
    static ComplaintStatusModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const ComplaintStatusModel &) const = default;
};

} // namespace core
