// The compiled parts of Asio and Beast, once for the program, so that the
// one file that uses them (page_socket.cpp) compiles only its templates.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
