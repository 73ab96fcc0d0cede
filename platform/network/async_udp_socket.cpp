#include "platform/network/async_udp_socket.h"

#include <boost/asio.hpp>

#include <array>
#include <thread>

namespace asio = boost::asio;
using asio::ip::udp;

struct AsyncUDPSocket::Impl : std::enable_shared_from_this<AsyncUDPSocket::Impl> {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    udp::socket socket{context};
    std::thread thread;
    std::weak_ptr<AsyncUDPSocketDelegate> delegate;
    DispatchQueuePtr delegateQueue;
    AsyncUDPSocket* owner = nullptr;
    std::array<std::uint8_t, 65536> buffer{};
    udp::endpoint sender;
    bool receiving = false;

    void receive() {
        auto self = shared_from_this();
        socket.async_receive_from(asio::buffer(buffer), sender, [self](const boost::system::error_code& error, std::size_t size) {
            if (error == asio::error::operation_aborted || !self->socket.is_open()) return;
            if (!error) {
                NSData data(self->buffer.begin(), self->buffer.begin() + static_cast<long>(size));
                const std::string host = self->sender.address().to_string();
                const int port = self->sender.port();
                self->deliver([data, host, port](AsyncUDPSocketDelegate& delegate, AsyncUDPSocket& socket) {
                    delegate.udpSocketDidReceiveData(socket, data, host, port);
                });
            }
            self->receive();
        });
    }

    void deliver(std::function<void(AsyncUDPSocketDelegate&, AsyncUDPSocket&)> call) {
        std::weak_ptr<Impl> weakSelf = shared_from_this();
        delegateQueue->async([weakSelf, call] {
            auto self = weakSelf.lock();
            if (!self || !self->owner) return;
            if (auto delegate = self->delegate.lock()) call(*delegate, *self->owner);
        });
    }
};

AsyncUDPSocket::AsyncUDPSocket(std::weak_ptr<AsyncUDPSocketDelegate> delegate, DispatchQueuePtr delegateQueue)
    : impl_(std::make_shared<Impl>()) {
    impl_->delegate = std::move(delegate);
    impl_->delegateQueue = delegateQueue ? std::move(delegateQueue) : DispatchQueue::main();
    impl_->owner = this;
    impl_->thread = std::thread([impl = impl_.get()] { impl->context.run(); });
}

AsyncUDPSocket::~AsyncUDPSocket() {
    impl_->owner = nullptr;
    impl_->work.reset();
    impl_->context.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    // The handlers still queued hold the state: let them see the closed socket and go.
    boost::system::error_code ignored;
    impl_->socket.close(ignored);
    impl_->context.restart();
    impl_->context.poll();
}

bool AsyncUDPSocket::bindToPort(int port) {
    boost::system::error_code error;
    if (!impl_->socket.is_open()) impl_->socket.open(udp::v4(), error);
    if (!error) impl_->socket.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) impl_->socket.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(port)), error);
    if (error) error_ = error.message();
    return !error;
}

bool AsyncUDPSocket::enableBroadcast(bool enable) {
    boost::system::error_code error;
    impl_->socket.set_option(asio::socket_base::broadcast(enable), error);
    if (error) error_ = error.message();
    return !error;
}

bool AsyncUDPSocket::beginReceiving() {
    if (!impl_->socket.is_open()) {
        error_ = "the socket is not bound";
        return false;
    }
    if (impl_->receiving) return true;
    impl_->receiving = true;
    asio::post(impl_->context, [impl = impl_] { impl->receive(); });
    return true;
}

void AsyncUDPSocket::sendData(const NSData& data, const std::string& host, int port, double, long tag) {
    boost::system::error_code error;
    const auto address = asio::ip::make_address_v4(host, error);
    if (error || !impl_->socket.is_open()) {
        const std::string reason = error ? error.message() : "the socket is not bound";
        impl_->deliver([tag, reason](AsyncUDPSocketDelegate& delegate, AsyncUDPSocket& socket) {
            delegate.udpSocketDidNotSendDataWithTag(socket, tag, reason);
        });
        return;
    }
    auto payload = std::make_shared<NSData>(data);
    auto impl = impl_;
    asio::post(impl_->context, [impl, payload, address, port, tag] {
        impl->socket.async_send_to(asio::buffer(*payload), udp::endpoint(address, static_cast<unsigned short>(port)),
                                   [impl, payload, tag](const boost::system::error_code& sent, std::size_t) {
                                       const std::string reason = sent.message();
                                       impl->deliver([tag, sent, reason](AsyncUDPSocketDelegate& delegate, AsyncUDPSocket& socket) {
                                           if (sent) {
                                               delegate.udpSocketDidNotSendDataWithTag(socket, tag, reason);
                                           } else {
                                               delegate.udpSocketDidSendDataWithTag(socket, tag);
                                           }
                                       });
                                   });
    });
}

void AsyncUDPSocket::close() {
    auto impl = impl_;
    asio::post(impl_->context, [impl] {
        boost::system::error_code ignored;
        impl->socket.close(ignored);
    });
}

int AsyncUDPSocket::localPort() const {
    boost::system::error_code error;
    const auto endpoint = impl_->socket.local_endpoint(error);
    return error ? 0 : endpoint.port();
}
