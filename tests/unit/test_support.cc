// The host's main unit defines the permission-request flag; unit tests link without it.
bool g_perm_request = false;
