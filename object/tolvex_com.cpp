/*
 * Tells QueryInterface which interfaces the object answers to: IUnknown takes the first row, and
 * the null row ends the search.
 */
#include "object/tolvex_com.h"

const platform::InterfaceEntry* CtolvexCOM::interface_map() {
    static constexpr platform::InterfaceEntry map[] = {
        {&IID_ItolvexCOM, &platform::interface_of<CtolvexCOM, ItolvexCOM>},
        {&IID_IDispatch, &platform::interface_of<CtolvexCOM, ItolvexCOM>},
        {nullptr, nullptr},
    };
    return map;
}
