// TEMPORARY stand-ins for the spent set and the address caches until their modules land;
// removed at that merge.
#include <string>
#include <unordered_set>

std::unordered_set<std::string> ov_kelvo_spent_set;  // guarded by ov_kelvo_state_lock
int zt_tmp_clear_addr_caches_calls = 0;               // guarded by ov_kelvo_state_lock

void ov_kelvo_clear_addr_caches()
{
    ++zt_tmp_clear_addr_caches_calls;
}
