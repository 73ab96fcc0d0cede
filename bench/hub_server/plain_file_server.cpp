#include "bench/hub_server/plain_file_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdio>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct PlainFileServer::Listener {
    asio::io_context context;
    tcp::acceptor acceptor{context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
};

namespace {

// "bytes=A-B" of a file of `size` bytes; false when there is no such single range.
bool plainServerRange(const std::string& header, std::uint64_t size, std::uint64_t& first, std::uint64_t& last) {
    unsigned long long a = 0, b = 0;
    if (std::sscanf(header.c_str(), "bytes=%llu-%llu", &a, &b) != 2 || a > b || a >= size) return false;
    first = a;
    last = std::min<std::uint64_t>(b, size - 1);
    return true;
}

void plainServerSession(tcp::socket socket, std::string folder) {
    beast::flat_buffer buffer;
    beast::error_code error;
    for (;;) {
        http::request<http::empty_body> request;
        http::read(socket, buffer, request, error);
        if (error) return;
        const std::string target(request.target());
        const std::string path = folder + target.substr(0, target.find('?'));
        http::file_body::value_type body;
        body.open(path.c_str(), beast::file_mode::scan, error);
        if (error) {
            http::response<http::empty_body> missing{http::status::not_found, request.version()};
            missing.content_length(0);
            http::write(socket, missing, error);
            if (error) return;
            continue;
        }
        const std::uint64_t size = body.size();
        std::uint64_t first = 0, last = size ? size - 1 : 0;
        const auto range = request.find(http::field::range);
        const bool partial = range != request.end() && plainServerRange(std::string(range->value()), size, first, last);
        http::response<http::buffer_body> response{partial ? http::status::partial_content : http::status::ok, request.version()};
        response.set(http::field::content_type, "application/octet-stream");
        if (partial)
            response.set(http::field::content_range,
                         "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
        response.content_length(size ? last - first + 1 : 0);
        response.keep_alive(request.keep_alive());
        response.body().data = nullptr;
        response.body().more = true;
        http::response_serializer<http::buffer_body> serializer{response};
        http::write_header(socket, serializer, error);
        if (error) return;
        body.file().seek(first, error);
        std::vector<char> chunk(1 << 16);
        std::uint64_t left = size ? last - first + 1 : 0;
        while (left > 0 && !error) {
            const std::size_t got = body.file().read(chunk.data(), std::min<std::uint64_t>(left, chunk.size()), error);
            if (error || got == 0) return;
            asio::write(socket, asio::buffer(chunk.data(), got), error);
            left -= got;
        }
        if (error || !request.keep_alive()) return;
    }
}

}  // namespace

PlainFileServer::PlainFileServer(std::string folder) : folder_(std::move(folder)), listener_(std::make_unique<Listener>()) {
    port_ = listener_->acceptor.local_endpoint().port();
    acceptor_ = std::thread([this] {
        for (;;) {
            beast::error_code error;
            tcp::socket socket(listener_->context);
            listener_->acceptor.accept(socket, error);
            if (error) return;
            std::thread(plainServerSession, std::move(socket), folder_).detach();
        }
    });
}

PlainFileServer::~PlainFileServer() {
    beast::error_code ignored;
    listener_->acceptor.close(ignored);
    acceptor_.join();
}
