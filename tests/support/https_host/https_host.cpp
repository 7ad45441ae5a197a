/*
 * Runs a Python HTTPS server as a child process for a test. The constructor prepares the
 * directories, then the certificates, then starts the server, and reads the port from its output.
 * A step that fails leaves its reason in problem_ and port_ at zero or below, which is what ok()
 * tests.
 */
#include "tests/support/https_host/https_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/files.h"

TestHttpsHost::TestHttpsHost(const std::string& name) : root_(ScratchDirectory(name)) {
  std::filesystem::create_directories(root_ / "tls");
  std::filesystem::create_directories(Site());
  if (!ap_test::MakeTestCertificates((root_ / "tls").string(), {"IP:127.0.0.1"}, certificates_)) {
    problem_ = "no test certificates";
    return;
  }
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"python3", VANTREL_HTTPS_SERVER, Site().string(),
                               certificates_.cert_file, certificates_.key_file});
  if (!server_->Started()) {
    problem_ = "https_server.py did not start";
    return;
  }
  std::string output;
  for (int i = 0; i < 100 && output.find('\n') == std::string::npos; ++i) {
    output = server_->Output(std::chrono::milliseconds(100));
  }
  // atoi stops at the newline, so "43123\n" gives 43123. Output that doesn't begin with a number
  // gives 0 and is quoted in problem_.
  port_ = std::atoi(output.c_str());
  if (port_ <= 0) problem_ = "https_server.py said: " + output;
}

TestHttpsHost::~TestHttpsHost() = default;  // the server is stopped with its process

std::string TestHttpsHost::Url() const { return "https://127.0.0.1:" + std::to_string(port_); }

int UnusedLocalPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port stays 0, so the kernel picks a free port, which getsockname reads back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}
