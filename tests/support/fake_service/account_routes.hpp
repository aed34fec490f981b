#pragma once

// The account service's routes in the fake service.

namespace httplib {
class Server;
}

void add_account_routes(httplib::Server& server);
