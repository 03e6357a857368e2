/*
 * Keeps one record of running deliveries per thread, so using it needs no lock.
 */
#include "simulator/model/delivery_list.h"

namespace tolvexsim::model::delivery_detail {

ThreadDeliveries& thread_deliveries() {
    static thread_local ThreadDeliveries deliveries;
    return deliveries;
}

}  // namespace tolvexsim::model::delivery_detail
