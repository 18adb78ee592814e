description = "open
extension = ngc
