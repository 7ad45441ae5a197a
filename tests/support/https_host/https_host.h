#pragma once

// A real HTTPS file server on 127.0.0.1 for tests (https_server.py), with a throwaway CA that
// only the tests trust: it serves the files under Site(), a path under /slow/ half a second late.
// Started by the constructor, stopped by the destructor.

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/process.h"

class TestHttpsHost {
 public:
  // `name` names its scratch directory beside the test program.
  explicit TestHttpsHost(const std::string& name);
  ~TestHttpsHost();
  TestHttpsHost(const TestHttpsHost&) = delete;
  TestHttpsHost& operator=(const TestHttpsHost&) = delete;

  // The server answers; the reason when it does not.
  bool ok() const { return port_ > 0; }
  const std::string& problem() const { return problem_; }
  // "https://127.0.0.1:PORT".
  std::string Url() const;
  int Port() const { return port_; }
  const std::string& CaFile() const { return certificates_.ca_file; }
  // What it serves.
  std::filesystem::path Site() const { return root_ / "site"; }
  std::filesystem::path Root() const { return root_; }
  // The server's log so far: a line "GET /path STATUS" per request.
  std::string Requests() const { return server_ ? server_->Output() : std::string(); }

 private:
  std::filesystem::path root_;
  ap_test::TestCertificates certificates_;
  std::unique_ptr<ChildProcess> server_;
  int port_ = 0;
  std::string problem_;
};

// A port on 127.0.0.1 where nothing listens.
int UnusedLocalPort();
