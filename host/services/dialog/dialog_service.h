#pragma once
// The dialog service: open {title?, filters, multiple?, directory?,
// defaultPath?} → path, list of paths or null; save {...} → path or null;
// message {message, title?, kind?, okLabel?} → null; ask → boolean (Yes/No);
// confirm → boolean (OK/Cancel). Its start-up script routes the page's
// alert and confirm to the message and confirmation boxes.

#include "host/framework/service.h"

#include <memory>

namespace lumetra::services::dialog {

class DialogService final : public framework::Service {
 public:
  std::string_view name() const override { return "dialog"; }
  std::optional<framework::Error> initialize(framework::ServiceContext& context) override;
  void handle(framework::ServiceRequest request, framework::Responder respond) override;
  std::string initScript() const override;

 private:
  void open(const framework::ServiceRequest& request, framework::Responder respond);
  void save(const framework::ServiceRequest& request, framework::Responder respond);
  void box(const framework::ServiceRequest& request, framework::Responder respond);

  framework::Platform* m_platform = nullptr;
  framework::ServiceRegistry* m_services = nullptr;
};

std::unique_ptr<framework::Service> makeDialogService();

}  // namespace lumetra::services::dialog
